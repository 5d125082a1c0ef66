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
inline constexpr char kCheckHelp[] =
    "Usage: ambertide-cli check [--platform P]... [--json] [--probe] [-v]\n"
    "\n"
    "Runs every open platform's lookup at once, each with its canary keyword\n"
    "(the [check] settings), and prints a table: platform, class,\n"
    "milliseconds, the hit's title, and the reason when it did not hit.\n"
    "\n"
    "Options:\n"
    "  --platform P      only this platform, by number or short name\n"
    "                    (repeatable)\n"
    "  --json            an array of objects instead of the table\n"
    "  --probe           also ask each hit's media address for its first\n"
    "                    byte and report whether a media file answers\n"
    "  -v, --verbose     one line per request on stderr\n"
    "  -h, --help        this text\n"
    "\n"
    "Exit status: 0 every platform hit (and, with --probe, every link\n"
    "answered), 1 otherwise, 2 usage.\n";

int RunCheckCommand(const std::vector<std::string>& args, size_t i,
                    std::ostream& out, std::ostream& err);

}  // namespace ambertide

#endif  // AMBERTIDE_CLI_CHECK_COMMAND_H_
