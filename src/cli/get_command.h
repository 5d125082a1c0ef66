// `ambertide-cli get`: finds the first hit as `search` does, downloads its
// media address and writes the song's tags into the file.
#ifndef AMBERTIDE_CLI_GET_COMMAND_H_
#define AMBERTIDE_CLI_GET_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace ambertide {

inline constexpr char kGetHelp[] =
    "Usage: ambertide-cli get [options] [--] KEYWORD\n"
    "\n"
    "Finds the first hit as search does, downloads its media address as\n"
    "\"title - singer.ext\" and writes its tags (title, singers, album,\n"
    "cover, lyrics) into the file.\n"
    "\n"
    "Options:\n"
    "  --platform P      a number or short name (default 0, qq)\n"
    "  --quality Q       best (default), flac, 320 or 128: the best tier at\n"
    "                    or below Q where the platform offers several\n"
    "  -o DIR            save in DIR (default: the current folder)\n"
    "  --output FILE     save as FILE\n"
    "  --force           replace an existing file\n"
    "  --no-tags         write no tags\n"
    "  -q, --quiet       no progress and no final line\n"
    "  -h, --help        this text\n"
    "  --                ends the options (a keyword may start with -)\n"
    "\n"
    "An interrupted download leaves NAME.part beside the target; the next get\n"
    "of the same target resumes it.\n"
    "\n"
    "Exit status: 0 saved, 1 nothing found or the download failed, 2 usage,\n"
    "3 the platform could not be reached or refused.\n";

// Runs `get` with its arguments from `args[i]` on. Exit codes: 0 saved, 1
// nothing found or the download failed, 2 usage, 3 unreachable or refused.
int RunGetCommand(const std::vector<std::string>& args, size_t i,
                  std::ostream& out, std::ostream& err);

}  // namespace ambertide

#endif  // AMBERTIDE_CLI_GET_COMMAND_H_
