// --screen: at the end, the 4,000 bytes of display page 0, as the .BIN
// text-art layout has them (character, attribute, row by row).
#pragma once

#include <memory>

#include "host/capture/capture.h"

namespace host {

[[nodiscard]] std::string MakeScreenCapture(std::FILE* file, const CaptureContext& context,
                                            std::unique_ptr<Capture>& capture);

}  // namespace host
