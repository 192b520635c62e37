// The PC's character set, for the front ends.
#pragma once

#include "pc/cp437.h"

namespace host {

using pc::AppendUtf8;
using pc::kCp437;

}  // namespace host
