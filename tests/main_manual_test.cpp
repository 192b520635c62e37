// The manual pages agree with --help: the same options, each with the same
// short name, the same argument and the same default. The options are read
// out of `PROGRAM --help` (two-space indented lines that start with '-')
// and out of the OPTIONS section of doc/PROGRAM.1 (the tags of .TP items).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// Reads the options out of two differently written texts into the same map and lists where the
// maps differ. HelpOptions and ManualOptions each cut their text into a tag and a description;
// ReadTag takes the names and the argument from the tag, and ReadDefault the default from the
// description. ManualOptions first turns roff into plain text through LineText, so that both sides
// reach ReadTag in one form. Disagreements compares the results. One test feeds it the real
// programs and pages, the other small texts with one difference at a time.
struct Option {
  std::string short_name;  // "-h", or empty
  std::string argument;    // as written after the name: "=WHEN", " FILE", or empty
  bool mentions_default = false;
  std::set<std::string> defaults;  // the values its default names
};

using Options = std::map<std::string, Option>;  // by long name, "--help"

// A default's values: the word before "(the default", else the numbers
// ("576000", "1440x1080", "70.086", "30000/1001") of the part that says
// "default": the innermost parentheses around it, else its clause (between
// semicolons and sentence ends).
void ReadDefault(std::string_view text, Option& option) {
  // The first "default" in the text decides; later ones are not looked at.
  const std::size_t at = text.find("default");
  if (at == std::string_view::npos) return;
  option.mentions_default = true;
  if (const std::size_t the = text.find(" (the default"); the != std::string_view::npos) {
    // In "auto (the default), 24bit" no space comes before the word, so rfind gives npos and start
    // + 1 wraps to 0, which takes "auto" from the beginning. Unlike the values below, this word
    // need not start with a digit.
    const std::size_t start = text.rfind(' ', the - 1);
    option.defaults.insert(std::string(text.substr(start + 1, the - start - 1)));
    return;
  }
  std::size_t begin = 0;
  std::size_t end = text.size();
  // The parentheses count only if the nearest "(" before "default" is still open there, which
  // holds when the first ")" after it is also the first one after "default". "at most 655360
  // (default 576000)" then gives 576000 alone.
  const std::size_t open = text.rfind('(', at);
  const std::size_t close = text.find(')', at);
  if (open != std::string_view::npos && close != std::string_view::npos &&
      text.find(')', open) == close) {
    begin = open + 1;
    end = close;
  } else {
    // A full stop ends a clause only before a space or the end, so 70.086 stays whole. "At most
    // 655360 (all there is); 576000 by default." is cut after the semicolon and gives 576000, not
    // the maximum.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool ends_clause =
          text[i] == ';' || (text[i] == '.' && (i + 1 == text.size() || text[i + 1] == ' '));
      if (!ends_clause) continue;
      if (i < at) begin = i + 1;
      if (i > at) {
        end = i;
        break;
      }
    }
  }
  std::string word;
  // Ends a word: drops the full stops and colons after it, and keeps it only if it starts with a
  // digit, which leaves out "by" and "default" themselves.
  auto take = [&] {
    while (!word.empty() && (word.back() == '.' || word.back() == ':')) word.pop_back();
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
      option.defaults.insert(word);
    }
    word.clear();
  };
  for (char c : text.substr(begin, end - begin)) {
    if (c == ' ' || c == ',' || c == '(' || c == ')') {
      take();
    } else {
      word += c;
    }
  }
  // The last word has no separator after it.
  take();
}

// "-h, --help", "--keys LIST", "--color=WHEN": the names and the argument.
void ReadTag(std::string_view tag, const std::string& description, Options& options) {
  std::string long_name;
  Option option;
  std::size_t start = 0;
  while (start < tag.size()) {
    // For the last name comma becomes the tag's size, so start passes the end and the loop stops.
    std::size_t comma = tag.find(", ", start);
    if (comma == std::string_view::npos) comma = tag.size();
    std::string_view name = tag.substr(start, comma - start);
    start = comma + 2;
    // A short name keeps its dash and one letter; an argument written after it is ignored.
    if (name.substr(0, 2) != "--") {
      option.short_name = std::string(name.substr(0, 2));
      continue;
    }
    // The argument keeps the space or the "=" before it, so "--color=WHEN" and "--color WHEN"
    // count as different.
    const std::size_t argument = name.find_first_of(" =");
    long_name = std::string(name.substr(0, argument));
    if (argument != std::string_view::npos) option.argument = std::string(name.substr(argument));
  }
  // An item with only a short name has no key in the map and is dropped.
  if (long_name.empty()) return;
  ReadDefault(description, option);
  options[long_name] = option;
}

// The options of a --help text.
Options HelpOptions(const std::string& help) {
  Options options;
  std::string tag;
  std::string description;
  bool in_option = false;
  // Stores the option being read, if there is one. Clearing the flag makes a second call harmless.
  auto finish = [&] {
    if (in_option) ReadTag(tag, description, options);
    in_option = false;
  };
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // Three spaces or more continue the description, while an option line has exactly two before
    // its dash. Joined with one space, "(default" and "1440x1080)" on two lines read as "(default
    // 1440x1080)".
    if (in_option && line.rfind("   ", 0) == 0) {
      description += ' ' + line.substr(line.find_first_not_of(' '));
      continue;
    }
    // Any other line ends the option, so an empty line or a heading never joins its description.
    finish();
    if (line.rfind("  -", 0) != 0) continue;
    // The first double space after the indent parts the tag from its description; the single space
    // in "--seconds S" stays in the tag. With no double space the whole line is the tag, and the
    // description may follow on the next lines.
    const std::size_t gap = line.find("  ", 2);
    tag = line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2);
    description = gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap));
    in_option = true;
  }
  // The text may end within an option.
  finish();
  return options;
}

// Words of a request line, as roff splits them ("" quotes spaces).
std::vector<std::string> RequestArguments(std::string_view rest) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i == rest.size()) break;
    std::string word;
    // Quotes keep the spaces within: the arguments \-\-seconds " S" become "\-\-seconds" and " S".
    // A missing end quote takes the rest of the line.
    if (rest[i] == '"') {
      for (++i; i < rest.size() && rest[i] != '"'; ++i) word += rest[i];
      ++i;
    } else {
      for (; i < rest.size() && rest[i] != ' '; ++i) word += rest[i];
    }
    words.push_back(word);
  }
  return words;
}

// The text of a roff escape-laden piece: \- is -, \(mu x, quotes plain.
std::string PlainText(std::string_view roff) {
  static const std::map<std::string, std::string> kNamed = {
      {"mu", "x"}, {"lq", "\""}, {"rq", "\""}, {"en", "-"}, {"em", "-"}, {"bu", "*"}, {"aq", "'"}};
  std::string text;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (roff[i] != '\\' || i + 1 == roff.size()) {
      text += roff[i];
      continue;
    }
    const char c = roff[++i];
    // \( takes a name of two letters. One that is not in the table becomes "?", so it shows up in
    // a comparison instead of vanishing.
    if (c == '(' && i + 2 < roff.size()) {
      const auto named = kNamed.find(std::string(roff.substr(i + 1, 2)));
      text += named == kNamed.end() ? "?" : named->second;
      i += 2;
    } else if (c == 'f' && i + 1 < roff.size()) {
      // Skips the one letter of the font, as in \fB, so that it does not end up in the text.
      ++i;  // a font change
    } else if (c == '-' || c == ' ' || c == '~') {
      text += c == '-' ? '-' : ' ';
    } else if (c == 'e') {
      text += '\\';
    }  // \& and the rest print nothing
  }
  return text;
}

// A text line or a font request (.B, .BI, ...) as plain text; empty for
// other requests.
std::string LineText(const std::string& line) {
  if (line.empty() || line[0] != '.') return PlainText(line);
  const std::size_t space = line.find(' ');
  const std::string request = line.substr(1, space == std::string::npos ? space : space - 1);
  if (space == std::string::npos) return "";
  const std::vector<std::string> words = RequestArguments(std::string_view(line).substr(space));
  std::string text;
  // .B and .I put a space between their arguments, as roff does.
  if (request == "B" || request == "I") {
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + PlainText(word);
  } else if (request.size() == 2 && std::string_view("BIR").find(request[0]) != std::string::npos &&
             std::string_view("BIR").find(request[1]) != std::string::npos) {
    // Requests that alternate two fonts join their arguments without a space, so .BI \-\-seconds "
    // S" gives "--seconds S", as --help writes it.
    for (const std::string& word : words) text += PlainText(word);
  }
  return text;
}

// The options of a manual page's OPTIONS section.
Options ManualOptions(const std::string& page) {
  Options options;
  std::istringstream lines(page);
  bool in_section = false;
  // After .TP the next line is the tag (kTag), and the lines after that are its description
  // (kDescription).
  enum { kNone, kTag, kDescription } state = kNone;
  std::string tag;
  std::string description;
  auto finish = [&] {
    // Items whose tag does not start with a dash are not options and are left out.
    if (state == kDescription && tag.rfind('-', 0) == 0) ReadTag(tag, description, options);
    state = kNone;
  };
  for (std::string line; std::getline(lines, line);) {
    // Comment lines go first, or one right after .TP would be taken for the tag.
    if (line.rfind(".\\\"", 0) == 0) continue;
    if (line.rfind(".SH", 0) == 0) {
      finish();
      // Items in other sections are ignored, and a later heading with OPTIONS in it opens the
      // reading again.
      in_section = line.find("OPTIONS") != std::string::npos;
      continue;
    }
    if (!in_section) continue;
    const bool request = !line.empty() && line[0] == '.';
    // For a request without arguments find gives npos, and the huge length takes the rest of the
    // line.
    const std::string name = request ? line.substr(1, line.find(' ') - 1) : "";
    if (name == "TP") {
      finish();
      state = kTag;
      tag.clear();
      continue;
    }
    // .TQ gives the same item one more tag. The tag so far is kept, and the next one is added
    // after ", ", the form that ReadTag splits.
    if (name == "TQ") {
      state = kTag;
      continue;
    }
    // A new paragraph ends the item, so a default named only after it is not read.
    if (name == "SS" || name == "PP" || name == "IP" || name == "LP" || name == "P") {
      finish();
      continue;
    }
    if (state == kTag) {
      tag += (tag.empty() ? "" : ", ") + LineText(line);
      state = kDescription;
      description.clear();
    } else if (state == kDescription) {
      const std::string text = LineText(line);
      // Requests that print nothing leave no double space in the description.
      if (!text.empty()) description += (description.empty() ? "" : " ") + text;
    }
  }
  finish();
  return options;
}

std::string Joined(const std::set<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "" : ", ") + value;
  // A default was mentioned but no value could be read from it.
  return text.empty() ? "in words" : text;
}

// One line for each way in which the page and the help disagree.
std::vector<std::string> Disagreements(const std::string& help, const std::string& page) {
  const Options helped = HelpOptions(help);
  const Options documented = ManualOptions(page);
  std::vector<std::string> found;
  // The map is sorted by name, so the order of the lines does not depend on the order in either
  // text.
  for (const auto& [name, option] : helped) {
    const auto other = documented.find(name);
    if (other == documented.end()) {
      found.push_back(name + ": in --help, not in the manual page");
      continue;
    }
    const Option& page_option = other->second;
    if (option.short_name != page_option.short_name) {
      found.push_back(name + ": short name '" + option.short_name + "' in --help, '" +
                      page_option.short_name + "' in the manual page");
    }
    if (option.argument != page_option.argument) {
      found.push_back(name + ": takes '" + option.argument + "' in --help, '" +
                      page_option.argument + "' in the manual page");
    }
    // Two defaults given only in words have empty sets and count as equal, however they are
    // worded.
    if (option.mentions_default != page_option.mentions_default ||
        option.defaults != page_option.defaults) {
      found.push_back(name + ": default " +
                      (option.mentions_default ? Joined(option.defaults) : "unsaid") +
                      " in --help, " +
                      (page_option.mentions_default ? Joined(page_option.defaults) : "unsaid") +
                      " in the manual page");
    }
  }
  // The second pass looks only for names missing from the help; names in both were compared above.
  for (const auto& [name, option] : documented) {
    if (!helped.count(name)) found.push_back(name + ": in the manual page, not in --help");
  }
  return found;
}

TEST(ManualPages, AgreeWithHelpOptionForOptionAndDefaultForDefault) {
  const process_test::Scratch scratch("hitakey-manual");
  for (const char* program : {"hitakey", "hitakey-play"}) {
    const process_test::Result help = process_test::RunProgram(
        process_test::Program(program), scratch.Root(), "--help", scratch.Root());
    ASSERT_EQ(help.exit_code, 0) << program;
    const std::string page =
        process_test::Slurp(fs::path(HITAKEY_SOURCE_DIR) / "doc" / (std::string(program) + ".1"));
    ASSERT_FALSE(page.empty()) << program;
    // Both lists are read: neither is empty, and each has --help itself.
    EXPECT_GT(HelpOptions(help.out).count("--help"), 0u) << program;
    EXPECT_GT(ManualOptions(page).count("--help"), 0u) << program;
    // ADD_FAILURE does not end the test, so one run reports every disagreement in both programs.
    for (const std::string& disagreement : Disagreements(help.out, page)) {
      ADD_FAILURE() << program << ".1 and " << program << " --help: " << disagreement;
    }
  }
}

TEST(ManualPages, EachKindOfDisagreementIsNamedWithItsOption) {
  const std::string help =
      "Usage: x [OPTION]...\n"
      "  --seconds S     play S seconds\n"
      "  --video-size WxH     the picture (default\n"
      "                       1440x1080)\n"
      "  --color=WHEN   auto (the default), 24bit\n"
      "  --heap BYTES   at most 655360 (default 576000)\n"
      "  -h, --help     show this help and exit\n"
      "\n"
      "Exit status:\n"
      "  0    played to the end\n";
  // Says the same as the help in other words and other requests, so the agreeing case also tests
  // the roff reading. The item under EXIT STATUS looks like an option and must not be read.
  const std::string page =
      ".SH OPTIONS\n"
      ".TP\n.BI \\-\\-seconds \" S\"\nPlay\n.I S\nseconds.\n"
      ".TP\n.BI \\-\\-video\\-size \" W\" x H\nThe picture, both even; 1440x1080 by default.\n"
      ".TP\n.BI \\-\\-color= WHEN\n.B auto\n(the default: terminfo decides),\n.BR 24bit .\n"
      ".TP\n.BI \\-\\-heap \" BYTES\"\nAt most 655360 (all there is); 576000 by default.\n"
      ".TP\n.BR \\-h \", \" \\-\\-help\nShow the options.\n"
      ".SH \"EXIT STATUS\"\n.TP\n.B \\-\\-not\\-an\\-option\n";
  // Works on a copy and changes the first match only. The text searched for must be there: replace
  // throws on npos, so an edit that no longer fits cannot pass unnoticed.
  auto edited = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  struct Case {
    const char* what;
    std::string help;
    std::string page;
    std::vector<std::string> found;
  };
  // Each case after the first changes one thing on one side. The lists are compared whole, so a
  // difference that causes a second line fails as well. Without "; 576000 by default" the word
  // "default" is gone from the --heap item, hence "unsaid".
  const Case cases[] = {
      {"agreeing", help, page, {}},
      {"another default",
       help,
       edited(page, "1440x1080 by", "720x400 by"),
       {"--video-size: default 1440x1080 in --help, 720x400 in the manual page"}},
      {"another word as the default",
       help,
       edited(page, ".B auto\n", ".B 256\n"),
       {"--color: default auto in --help, 256 in the manual page"}},
      {"a default the page leaves unsaid",
       help,
       edited(page, "; 576000 by default", ""),
       {"--heap: default 576000 in --help, unsaid in the manual page"}},
      {"an option the page lacks",
       help + "  --loops N      N times\n",
       page,
       {"--loops: in --help, not in the manual page"}},
      {"an option the help lacks",
       help,
       page + ".SH OPTIONS\n.TP\n.BI \\-\\-fade \" S\"\nFade.\n",
       {"--fade: in the manual page, not in --help"}},
      {"another argument",
       help,
       edited(page, "seconds \" S\"", "seconds \" N\""),
       {"--seconds: takes ' S' in --help, ' N' in the manual page"}},
      {"another short name",
       edited(help, "-h, --help", "-?, --help"),
       page,
       {"--help: short name '-?' in --help, '-h' in the manual page"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Disagreements(c.help, c.page), c.found) << c.what;
  }
}

}  // namespace
