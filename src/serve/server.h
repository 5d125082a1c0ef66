// The search service: HTTP/JSON, OneBot v11 HTTP post and reverse WebSocket,
// on Boost.Beast.
#ifndef AMBERTIDE_SERVE_SERVER_H_
#define AMBERTIDE_SERVE_SERVER_H_

#include <functional>
#include <memory>
#include <string>

#include "serve/serve_options.h"

namespace ambertide {

class Server {
 public:
  // `log` receives one line per request and the service's notices; it may
  // be called from any thread.
  Server(ServeOptions options, std::function<void(const std::string&)> log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts serving on threads of its own.
  bool Start(std::string* error);
  // "ADDR:PORT" actually bound.
  std::string ListeningAddress() const;
  // Stops taking connections, lets running requests finish within the
  // grace time, then stops.
  void Stop();

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace ambertide

#endif  // AMBERTIDE_SERVE_SERVER_H_
