// `ambertide-cli get`: finds the first hit as `search` does, downloads its
// media address and writes the song's tags into the file.
#ifndef AMBERTIDE_CLI_GET_COMMAND_H_
#define AMBERTIDE_CLI_GET_COMMAND_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

// "best", "flac", "320" or "128".
bool IsQualityName(std::string_view name);

// Runs `get` with its arguments from `args[i]` on. Exit codes: 0 saved, 1
// nothing found or the download failed, 2 usage, 3 unreachable or refused.
int RunGetCommand(const std::vector<std::string>& args, size_t i,
                  std::ostream& out, std::ostream& err);

}  // namespace ambertide

#endif  // AMBERTIDE_CLI_GET_COMMAND_H_
