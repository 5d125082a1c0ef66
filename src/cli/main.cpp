#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = ambertide::RunCli(args, std::cout, std::cerr,
                               isatty(STDOUT_FILENO) == 1);
  // The lower platforms of an any search may still be running; they must
  // not meet the static destructors.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(code);
}
