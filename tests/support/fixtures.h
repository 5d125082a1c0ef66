// Recorded platform answers and the command-line runner for the tests.
#ifndef AMBERTIDE_TESTS_SUPPORT_FIXTURES_H_
#define AMBERTIDE_TESTS_SUPPORT_FIXTURES_H_

#include <string>
#include <vector>

namespace ambertide::testing {

// The bytes of tests/fixtures/NAME.
std::string ReadFixture(const std::string& name);

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  double seconds = 0;
};

// Runs the built ambertide-cli with `args` and the environment variable
// AMBERTIDE_CONFIG set to `config` (empty: no settings file).
CliRun RunCliBinary(const std::vector<std::string>& args,
                    const std::string& config = "");

}  // namespace ambertide::testing

#endif  // AMBERTIDE_TESTS_SUPPORT_FIXTURES_H_
