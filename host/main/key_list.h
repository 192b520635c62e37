// --keys: scripted keystrokes, MS:KEY,... (the web page's ?keys= too).
#pragma once

#include <string>
#include <vector>

#include "pc/virtual_host.h"

namespace host {

// `MS:KEY,MS:KEY,...`. Returns "" or a one-line reason.
[[nodiscard]] std::string ParseKeyList(const std::string& list, std::vector<pc::ScriptedKey>& keys);

}  // namespace host
