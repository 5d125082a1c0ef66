#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ambertide::RunCli(args, std::cout, std::cerr,
                           isatty(STDOUT_FILENO) == 1);
}
