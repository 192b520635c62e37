/*
 * Hands the arguments after the program's name, with the environment, to RunHitakey.
 */
#include <string>
#include <vector>

#include "host/main/app.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return host::RunHitakey(args, host::ReadEnvironment());
}
