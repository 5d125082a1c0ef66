// The command line: `ambertide-cli [--config FILE] COMMAND ...`.
#ifndef AMBERTIDE_CLI_CLI_H_
#define AMBERTIDE_CLI_CLI_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

// Exit codes: 0 success, 1 nothing found or a failed request, 2 usage error,
// 3 (get) the platform or the media host was unreachable or refused.
// `outIsTerminal`: `out` is a terminal, so the answers printed in it must
// not hold control characters (see TerminalText).
int RunCli(const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err, bool outIsTerminal = false);

// `text` with every control character (C0 but tab and newline, a CR
// before a newline kept; DEL; C1) replaced by U+FFFD, so that an answer
// cannot set a terminal's title or colours.
std::string TerminalText(std::string_view text);

// Prints `message` and the pointer to --help on `err`; returns the usage
// exit code, 2.
int UsageError(std::ostream& err, const std::string& message);

}  // namespace ambertide

#endif  // AMBERTIDE_CLI_CLI_H_
