// `ambertide-cli serve`: the search service, until SIGINT or SIGTERM.
#ifndef AMBERTIDE_CLI_SERVE_COMMAND_H_
#define AMBERTIDE_CLI_SERVE_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace ambertide {

// `args[i]` onwards are the command's options ([--listen ADDR:PORT]).
int RunServeCommand(const std::vector<std::string>& args, size_t i,
                    std::ostream& out, std::ostream& err);

}  // namespace ambertide

#endif  // AMBERTIDE_CLI_SERVE_COMMAND_H_
