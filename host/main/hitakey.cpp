#include <string>
#include <vector>

#include "host/main/app.h"

int main(int argc, char** argv) {
  return host::RunHitakey(std::vector<std::string>(argv + 1, argv + argc));
}
