// Runs `ambertide-cli serve` for one test and talks HTTP and WebSocket to it.
#ifndef AMBERTIDE_TESTS_SERVE_SERVE_HARNESS_H_
#define AMBERTIDE_TESTS_SERVE_SERVE_HARNESS_H_

#include <map>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace ambertide::testing {

class ServeProcess {
 public:
  // Starts the service with AMBERTIDE_CONFIG=`config` and `args` after
  // "serve" (default: --listen 127.0.0.1:0) and waits for its first line.
  explicit ServeProcess(const std::string& config,
                        std::vector<std::string> args = {});
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& firstLine() const { return first_line_; }
  void Signal(int signal) const;
  // The exit code, or -1 when it did not end within `seconds`.
  int Wait(double seconds);
  // Everything it wrote on stderr so far.
  std::string Log() const;

 private:
  int pid_ = -1;
  int port_ = 0;
  bool reaped_ = false;
  std::string first_line_;
  TempDir dir_;
};

struct HttpReply {
  int status = 0;  // 0: no answer
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// One request on a connection of its own.
HttpReply HttpCall(
    int port, const std::string& method, const std::string& target,
    const std::vector<std::pair<std::string, std::string>>& headers = {},
    const std::string& body = "");
inline HttpReply HttpGet(int port, const std::string& target) {
  return HttpCall(port, "GET", target);
}

}  // namespace ambertide::testing

#endif  // AMBERTIDE_TESTS_SERVE_SERVE_HARNESS_H_

namespace ambertide::testing {

// Sends `bytes` on a new connection, one piece every `gapMs` when
// `pieces` > 1, and returns what the server sent before it closed (or
// `seconds` passed); `closed` says whether it closed.
std::string RawExchange(int port, const std::string& bytes, int pieces,
                        int gapMs, double seconds, bool* closed);

}  // namespace ambertide::testing
