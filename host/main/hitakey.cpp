/*
 * Installs the signal handling first, then runs RunHitakey and returns its exit code.
 */
#include <string>
#include <vector>

#include "host/main/app.h"
#include "host/process/signals.h"

int main(int argc, char** argv) {
  host::InstallSignals();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return host::RunHitakey(args, host::ReadEnvironment());
}
