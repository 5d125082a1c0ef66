// The command line: `ambertide-cli [--config FILE] COMMAND ...`.
#ifndef AMBERTIDE_CLI_CLI_H_
#define AMBERTIDE_CLI_CLI_H_

#include <ostream>
#include <string>
#include <vector>

namespace ambertide {

// Exit codes: 0 success, 1 nothing found or a failed request, 2 usage error,
// 3 (get) the platform or the media host was unreachable or refused.
int RunCli(const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err);

}  // namespace ambertide

#endif  // AMBERTIDE_CLI_CLI_H_
