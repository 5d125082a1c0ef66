// `ambertide-cli serve`: the search service, until SIGINT or SIGTERM.
#ifndef AMBERTIDE_CLI_SERVE_COMMAND_H_
#define AMBERTIDE_CLI_SERVE_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace ambertide {

inline constexpr char kServeHelp[] =
    "Usage: ambertide-cli serve [--listen ADDR:PORT]\n"
    "\n"
    "The search service for chat bots, until SIGINT or SIGTERM:\n"
    "  GET /v1/search?keyword=K&platform=N|name|any&quality=Q&mode=M&limit=N\n"
    "  GET /v1/platforms, GET /healthz, GET /metrics\n"
    "  POST /onebot/v11/ (OneBot v11 HTTP POST) and /onebot/v11/ws (reverse\n"
    "  WebSocket); the command is [onebot] command (default 点歌).\n"
    "\n"
    "  --listen ADDR:PORT   default [serve] listen, else 127.0.0.1:8181;\n"
    "                       anything but loopback needs [serve] token\n"
    "  -h, --help           this text\n"
    "\n"
    "Exit status: 0 stopped by a signal, 1 could not listen, 2 usage or\n"
    "settings.\n";

// `args[i]` onwards are the command's options ([--listen ADDR:PORT]).
int RunServeCommand(const std::vector<std::string>& args, size_t i,
                    std::ostream& out, std::ostream& err);

}  // namespace ambertide

#endif  // AMBERTIDE_CLI_SERVE_COMMAND_H_
