#include "host/main/command_line.h"

#include <getopt.h>

#include <mutex>
#include <string>

namespace host {
namespace {

// getopt_long keeps its place in globals: one parse at a time.
std::mutex getopt_mutex;

// The long option as written, without "=value".
std::string AsWritten(const char* arg) {
  std::string_view text(arg);
  if (const std::size_t eq = text.find('='); eq != std::string_view::npos)
    text = text.substr(0, eq);
  return std::string(text);
}

// How many long options `written` (with its dashes) abbreviates.
int Matches(std::string_view written, std::span<const OptionSpec> specs) {
  if (!written.starts_with("--")) return 0;
  written.remove_prefix(2);
  int n = 0;
  for (const OptionSpec& spec : specs) {
    if (std::string_view(spec.name).starts_with(written)) ++n;
  }
  return n;
}

}  // namespace

std::string ParseArguments(std::string_view program, std::span<const OptionSpec> specs,
                           std::span<const std::string> args, ParsedArguments& parsed) {
  parsed = {};
  // argv as getopt_long wants it; it permutes the pointers, not the strings.
  std::string name(program);
  std::vector<std::string> storage(args.begin(), args.end());
  std::vector<char*> argv;
  argv.push_back(name.data());
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Leading ':' reports a missing value apart from an unknown option; each
  // option returns 256 + its index, short options their letter.
  std::string short_options = ":";
  std::vector<option> long_options;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const int has_arg = specs[i].takes_value ? required_argument : no_argument;
    long_options.push_back({specs[i].name, has_arg, nullptr, 256 + static_cast<int>(i)});
    if (specs[i].short_name != 0) {
      short_options += specs[i].short_name;
      if (specs[i].takes_value) short_options += ':';
    }
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  const std::lock_guard<std::mutex> lock(getopt_mutex);
  optind = 0;  // a full restart, as glibc defines it
  opterr = 0;
  const int argc = static_cast<int>(argv.size() - 1);
  for (;;) {
    const int c =
        getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (c == -1) break;
    const char* written = argv[static_cast<std::size_t>(optind - 1)];
    // optopt: the letter of a short option, 256 + the index of a long one
    // (given a value it takes none, or missing its value), 0 for an
    // unknown long option.
    const auto long_name = [&] { return std::string("--") + specs[optopt - 256].name; };
    if (c == '?') {
      if (optopt >= 256) return "option '" + long_name() + "' doesn't allow an argument";
      if (optopt != 0) return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
      const std::string option = AsWritten(written);
      if (Matches(option, specs) > 1) return "option '" + option + "' is ambiguous";
      return "unrecognized option '" + option + "'";
    }
    if (c == ':') {
      if (optopt >= 256) return "option '" + long_name() + "' requires an argument";
      return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
    }
    ParsedOption option;
    if (c >= 256) {
      option.spec = static_cast<std::size_t>(c - 256);
    } else {
      for (std::size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].short_name == c) option.spec = i;
      }
    }
    if (specs[option.spec].takes_value) option.value = optarg != nullptr ? optarg : "";
    parsed.options.push_back(std::move(option));
  }
  for (int i = optind; i < argc; ++i)
    parsed.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  optind = 0;
  return {};
}

std::string UsageError(std::string_view program, std::string_view reason) {
  std::string text(program);
  text += ": ";
  text += reason;
  text += "\nTry '";
  text += program;
  text += " --help' for more information.\n";
  return text;
}

}  // namespace host
