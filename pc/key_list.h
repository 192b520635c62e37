// Scripted keystrokes as text: `MS:KEY,MS:KEY,...` (hitakey's --keys, the
// web page's ?keys=).
#pragma once

#include <string>
#include <vector>

#include "pc/virtual_host.h"

namespace pc {

// MS is machine milliseconds from the start, KEY a character, `space`,
// `enter`, `esc`, `ctrl-c` or `ctrl-break`. Returns "" or a one-line reason.
[[nodiscard]] std::string ParseKeyList(const std::string& list, std::vector<ScriptedKey>& keys);

}  // namespace pc
