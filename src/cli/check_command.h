// `ambertide-cli check`: every open platform's lookup at once, each with
// its canary keyword, as a table of how each one ended.
#ifndef AMBERTIDE_CLI_CHECK_COMMAND_H_
#define AMBERTIDE_CLI_CHECK_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace ambertide {

// `args` from `i` on: [--platform N]... [--json] [--probe] [-v]. Exit 0 when
// every platform checked hit (and, with --probe, every media address
// answered), 1 otherwise, 2 for a usage error.
int RunCheckCommand(const std::vector<std::string>& args, size_t i,
                    std::ostream& out, std::ostream& err);

}  // namespace ambertide

#endif  // AMBERTIDE_CLI_CHECK_COMMAND_H_
