#include "host/terminal/terminfo.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <term.h>

#include <cstdlib>

// <term.h> defines a macro for every capability name; none may leak into
// the code below.
#undef columns
#undef lines

namespace host {
namespace {

// The Linux console answers its keyboard-type request; no pseudo-terminal
// (a terminal emulator, tmux, ssh) does.
bool IsVirtualConsole(int fd) {
  char type = 0;
  return ioctl(fd, KDGKBTYPE, &type) == 0 && (type == KB_101 || type == KB_84);
}

bool HasString(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::optional<std::string> Get(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

TerminalFacts DescribeTerminal(const std::optional<std::string>& term, int output_fd) {
  TerminalFacts facts;
  facts.virtual_console = IsVirtualConsole(output_fd);
  if (!term || term->empty()) return facts;
  int status = 0;
  // The description is loaded, asked and let go at once; nothing else of
  // ncurses is used.
  if (setupterm(term->c_str(), output_fd, &status) != 0 || status != 1) return facts;  // 0: OK
  facts.described = true;
  facts.addresses_cursor = HasString("cup");
  facts.colours = tigetnum("colors");
  facts.direct_colour = tigetflag("RGB") == 1 || facts.colours >= (1 << 24);
  del_curterm(set_curterm(nullptr));
  return facts;
}

TerminalEnvironment ReadTerminalEnvironment() {
  return {Get("TERM"), Get("COLORTERM"), Get("NO_COLOR")};
}

}  // namespace host
