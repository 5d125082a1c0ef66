// Starts tests/support/loopback_server.py for one test and talks to it.
#ifndef AMBERTIDE_TESTS_SUPPORT_LOOPBACK_SERVER_H_
#define AMBERTIDE_TESTS_SUPPORT_LOOPBACK_SERVER_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ambertide::testing {

// A Python test server run as a child: `python3 SCRIPT --routes R --log L
// ARGS...` with its routes and log in a fresh temporary folder; it prints
// one JSON line ({"port": N, ...}) once it listens and stops when its stdin
// closes or on SIGTERM.
struct SpawnedServer {
  std::string dir;  // holds routes.json and log.jsonl
  int pid = -1;
  int stdinFd = -1;
  nlohmann::json info;  // the line it printed
};
SpawnedServer SpawnScriptServer(const std::string& script,
                                const nlohmann::json& routes,
                                const std::vector<std::string>& args);
void StopScriptServer(const SpawnedServer& server);

// A route: {"path": "/x", "status": 200, "headers": [["K", "V"]],
// "body": "...", "body_file": "fixtures/NAME", "mode": "normal" | "echo" |
// "hang" | "close" | "cut" | "drip" | "garbage" | "continue" (endless
// "100 Continue"), "delay_ms": N,
// "query_contains": "...", "body_contains": "...", "host": "...",
// "header": ["Name", "value"],
// "verify": "netease_eapi" (with "key", "eapi_path") | "qianqian_sign"
// (with "secret"), "refusal": "...", "refusal_status": N,
// "check": {...}}. A route with "verify" checks the request as the real
// service does and answers "refusal" when it fails; the log entry of a
// passing request carries what the check read as "verified" (the decrypted
// eapi path and body, the signed parameters). A "check" is a signature the
// server recomputes, or addresses it encrypts: see loopback_checks.py.
// In header values, "{self}" stands for the server's "127.0.0.1:PORT".
// A request in absolute form ("GET http://host/path") is routed by its path,
// and CONNECT opens a tunnel back to the server, so that it can stand in for
// an HTTP proxy as well; such requests are logged with "via_proxy", the
// Proxy-Authorization they carried.
class LoopbackServer {
 public:
  explicit LoopbackServer(const nlohmann::json& routes);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:PORT", the form host settings take.
  std::string host() const;
  std::string Url(const std::string& path, bool tls = false) const;
  // The test CA that signed the server's certificate.
  const std::string& ca() const { return ca_; }
  // Every request so far, oldest first.
  std::vector<nlohmann::json> Requests() const;

 private:
  int port_ = 0;
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::string ca_;
  std::string dir_;
};

// A route answering `body`, and one answering tests/fixtures/`fixture`.
nlohmann::json BodyRoute(const std::string& path, const std::string& body);
nlohmann::json FixtureRoute(const std::string& path,
                            const std::string& fixture);

// The logged requests for `path`, oldest first.
std::vector<nlohmann::json> RequestsTo(const LoopbackServer& server,
                                       const std::string& path);

// The value of header `name` (case ignored) in a logged request, or "".
std::string RequestHeader(const nlohmann::json& request,
                          const std::string& name);

// A temporary directory removed at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace ambertide::testing

#endif  // AMBERTIDE_TESTS_SUPPORT_LOOPBACK_SERVER_H_
