/*
 * Turns the key script text into ScriptedKey entries, one comma-separated entry per pass, and
 * stops at the first bad one with a message quoting it. Entries parsed before a failure stay in
 * the output.
 */
#include "pc/key_list.h"

#include "pc/keys.h"
#include "pc/numbers.h"

namespace pc {

std::string ParseKeyList(const std::string& list, std::vector<ScriptedKey>& keys) {
  keys.clear();
  std::size_t at = 0;
  // The <= gives an empty list, or the nothing after a trailing comma, one more pass that fails
  // for want of a colon. After a good last entry, at is size + 1 and the loop ends.
  while (at <= list.size()) {
    const std::size_t colon = list.find(':', at);
    // The key name runs to the next comma; a comma right after the colon is
    // the key itself.
    const std::size_t name_start = colon == std::string::npos ? list.size() : colon + 1;
    std::size_t comma = list.find(',', name_start + 1);
    if (comma == std::string::npos) comma = list.size();
    const std::string entry = list.substr(at, comma - at);
    const auto fail = [&](const std::string& why) {
      return "--keys: " + why + " in '" + entry + "' (expected MS:KEY, e.g. 3000:space)";
    };
    if (colon == std::string::npos || colon > comma) return fail("no ':'");
    long long ms = 0;
    if (!ParseInteger(std::string_view(list).substr(at, colon - at), 0, 24ll * 3600 * 1000, ms)) {
      return fail("bad time");
    }
    const std::string name = list.substr(name_start, comma - name_start);
    ScriptedKey key;
    key.time = static_cast<Nanos>(ms) * kNanosPerMs;
    if (name == "ctrl-break") {
      key.ctrl_break = true;
    } else if (const auto code = KeystrokeForName(name)) {
      key.code = *code;
    } else {
      return fail("unknown key '" + name + "'");
    }
    keys.push_back(key);
    at = comma + 1;
  }
  return {};
}

}  // namespace pc
