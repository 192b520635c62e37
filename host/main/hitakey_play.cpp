// hitakey-play: plays an HSC-Tracker module's OPL2 register writes into a
// capture (see music/hsc/play_command.h).
#include <iostream>
#include <string_view>
#include <vector>

#include "music/hsc/play_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return hsc::RunPlayCommand(args, std::cout, std::cerr);
}
