// Numbers written as text, as command lines and the web page's address give
// them: plain decimal, nothing around them.
#pragma once

#include <string_view>

namespace pc {

// A whole decimal number from `min` to `max`, nothing around it.
bool ParseInteger(std::string_view text, long long min, long long max, long long& value);
// A finite decimal number (digits with an optional point and exponent),
// nothing around it.
bool ParseDecimal(std::string_view text, double& value);

}  // namespace pc
