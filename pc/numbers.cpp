#include "pc/numbers.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace pc {

bool ParseInteger(std::string_view text, long long min, long long max, long long& value) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || v < min || v > max) {
    return false;
  }
  value = v;
  return true;
}

// Read with strtod, as not every standard library has floating-point
// from_chars; a sign, a space or a hexadecimal form, which strtod also
// takes, is refused.
bool ParseDecimal(std::string_view text, double& value) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.') ||
      text.find_first_of("xXpP") != std::string_view::npos) {
    return false;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(copy.c_str(), &end);
  if (errno == ERANGE || end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace pc
