#include "support/fixtures.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/loopback_server.h"

namespace ambertide::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ShellQuote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

}  // namespace

std::string ReadFixture(const std::string& name) {
  std::string path = AMBERTIDE_TEST_DIR;
  path.append("/fixtures/").append(name);
  return ReadFile(path);
}

CliRun RunCliBinary(const std::vector<std::string>& args,
                    const std::string& config) {
  TempDir dir;
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict on
  // the inlined `"literal" + std::string` form.
  std::string command = "AMBERTIDE_CONFIG=";
  command += ShellQuote(config.empty() ? "/nonexistent" : config);
  command += " ";
  command += ShellQuote(AMBERTIDE_CLI_PATH);
  for (const std::string& arg : args) {
    command += " ";
    command += ShellQuote(arg);
  }
  command += " >";
  command += dir.path();
  command += "/out 2>";
  command += dir.path();
  command += "/err </dev/null";
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  CliRun run;
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(dir.path() + "/out");
  run.err = ReadFile(dir.path() + "/err");
  return run;
}

}  // namespace ambertide::testing
