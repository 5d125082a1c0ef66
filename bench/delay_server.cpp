// A loopback platform server for bench/serve that holds each answer back
// without a thread per request, so that 200 waiting answers cost it
// nothing: every request whose path starts with a route's PATH gets FILE's
// bytes after DELAY_MS. Prints its port on the first line; ends when its
// standard input closes.
//
// Usage: delay_server PATH=FILE=DELAY_MS...
// clang-format off
// Before Boost.Asio: 1.74 uses std::exchange without including <utility>.
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct Route {
  std::string path;
  std::string body;
  int delayMs;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const std::vector<Route>& routes)
      : stream_(std::move(socket)),
        timer_(stream_.get_executor()),
        routes_(routes) {}

  void Read() {
    request_ = {};
    http::async_read(stream_, buffer_, request_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (!ec) self->Answer();
                     });
  }

 private:
  void Answer() {
    std::string target(request_.target());
    const Route* route = nullptr;
    for (const Route& r : routes_) {
      if (target.compare(0, r.path.size(), r.path) == 0) {
        route = &r;
        break;
      }
    }
    response_ = {};
    response_.version(11);
    response_.result(route ? http::status::ok : http::status::not_found);
    response_.body() = route ? route->body : "";
    response_.keep_alive(request_.keep_alive());
    response_.prepare_payload();
    timer_.expires_after(std::chrono::milliseconds(route ? route->delayMs : 0));
    timer_.async_wait([self = shared_from_this()](beast::error_code) {
      http::async_write(self->stream_, self->response_,
                        [self](beast::error_code ec, size_t) {
                          if (!ec && self->response_.keep_alive()) self->Read();
                        });
    });
  }

  beast::tcp_stream stream_;
  net::steady_timer timer_;
  const std::vector<Route>& routes_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

void Accept(tcp::acceptor& acceptor, const std::vector<Route>& routes) {
  acceptor.async_accept([&](beast::error_code ec, tcp::socket socket) {
    if (!ec) std::make_shared<Session>(std::move(socket), routes)->Read();
    Accept(acceptor, routes);
  });
}

int main(int argc, char** argv) {
  std::vector<Route> routes;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t first = arg.find('=');
    size_t second = arg.rfind('=');
    if (first == std::string::npos || first == second) {
      std::fprintf(stderr, "usage: delay_server PATH=FILE=DELAY_MS...\n");
      return 2;
    }
    std::ifstream in(arg.substr(first + 1, second - first - 1),
                     std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    routes.push_back({arg.substr(0, first), body.str(),
                      std::atoi(arg.c_str() + second + 1)});
  }
  net::io_context io;
  tcp::acceptor acceptor(io,
                         tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  acceptor.listen(4096);
  std::printf("%d\n", acceptor.local_endpoint().port());
  std::fflush(stdout);
  Accept(acceptor, routes);
  std::thread watcher([] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    std::_Exit(0);
  });
  watcher.detach();
  io.run();
}
