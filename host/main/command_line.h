// The one command-line parser of both programs: GNU conventions through
// getopt_long. `--opt value` and `--opt=value`, unambiguous abbreviations of
// long options, `-h`/`-V`, operands anywhere, `--` ends the options.
//
// Every function here that can fail returns its reason as a one-line string
// (empty when it worked) and hands its result back through a parameter; the
// host's other fallible steps follow the same convention.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The version both programs give with --version.
inline constexpr const char* kProgramVersion = "1.0.0";

struct OptionSpec {
  const char* name;     // long name without the dashes
  char short_name = 0;  // 0: none
  bool takes_value = false;
};

struct ParsedOption {
  std::size_t spec = 0;  // index into the specs
  std::string value;     // empty for an option without a value
};

struct ParsedArguments {
  std::vector<ParsedOption> options;  // in the order given
  std::vector<std::string> operands;
};

// Parses `args` (the arguments after the program's name). Returns "" or the
// reason, such as "unrecognized option '--frob'" or "option '--wav' requires
// an argument".
[[nodiscard]] std::string ParseArguments(std::string_view program,
                                         std::span<const OptionSpec> specs,
                                         std::span<const std::string> args,
                                         ParsedArguments& parsed);

// What a program prints for a bad command line, two lines, before exit code 2:
// "PROGRAM: REASON" and "Try 'PROGRAM --help' for more information."
std::string UsageError(std::string_view program, std::string_view reason);
inline constexpr int kUsageExitCode = 2;

}  // namespace host
