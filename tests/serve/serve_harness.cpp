/*
 * Starts the command-line program's serve command as a child process and speaks to it over
 * loopback as a client. The constructor blocks until the child prints its first line or ends, and
 * takes the port from that line; callers hand this port to HttpCall or RawExchange. HttpCall sends
 * one well-formed request and turns a std::exception into status 0, while RawExchange writes given
 * bytes at a given pace, for requests a proper client would not send. The child's stderr goes to a
 * file that Log can read at any time. Wait reaps the child, and the destructor kills one that has
 * not been reaped.
 */
#include "serve/serve_harness.h"

// clang-format off
// Before Boost.Asio: 1.74 uses std::exchange without including <utility>.
#include <utility>
// clang-format on

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace ambertide::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

ServeProcess::ServeProcess(const std::string& config,
                           std::vector<std::string> args) {
  if (args.empty()) args = {"--listen", "127.0.0.1:0"};
  int out[2];
  if (pipe(out) != 0) return;
  std::string log = dir_.path() + "/stderr";
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    // A file, unlike a pipe, never fills up and blocks the child when nobody reads it.
    int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    close(out[0]);
    setenv("AMBERTIDE_CONFIG", config.c_str(), 1);
    std::vector<std::string> full = {AMBERTIDE_CLI_PATH, "serve"};
    full.insert(full.end(), args.begin(), args.end());
    // The pointers lead into the strings of full, which must not change before execv.
    std::vector<char*> argv;
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent's copy of the write end must go, or the read below would never see end of file when
  // the child exits without printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  first_line_ = line;
  size_t colon = line.rfind(':');
  if (line.find("listening on") != std::string::npos &&
      colon != std::string::npos) {
    port_ = std::atoi(line.c_str() + colon + 1);
  }
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ServeProcess::Signal(int signal) const {
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

// Polls every 10 ms. Death by a signal is reported the shell's way, so SIGKILL gives 137. After a
// -1 the child is still unreaped and the destructor ends it.
int ServeProcess::Wait(double seconds) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

std::string ServeProcess::Log() const {
  std::ifstream in(dir_.path() + "/stderr");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

HttpReply HttpCall(
    int port, const std::string& method, const std::string& target,
    const std::vector<std::pair<std::string, std::string>>& headers,
    const std::string& body) {
  HttpReply reply;
  try {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(20));
    stream.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"),
                                          static_cast<unsigned short>(port)));
    http::request<http::string_body> request(http::string_to_verb(method),
                                             target, 11);
    request.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) request.set(name, value);
    // prepare_payload sets Content-Length, so a POST with an empty body still announces a length
    // of 0.
    if (!body.empty() || method == "POST") {
      request.body() = body;
      request.prepare_payload();
    }
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Raises Beast's default limit for a response body to 64 MiB.
    parser.body_limit(64 << 20);
    http::read(stream, buffer, parser);
    auto& response = parser.get();
    reply.status = response.result_int();
    reply.body = response.body();
    for (const auto& field : response) {
      std::string name(field.name_string());
      for (char& ch : name) ch = static_cast<char>(std::tolower(ch));
      reply.headers[name] = std::string(field.value());
    }
  } catch (const std::exception&) {
  }
  return reply;
}

}  // namespace ambertide::testing

namespace ambertide::testing {

std::string RawExchange(int port, const std::string& bytes, int pieces,
                        int gapMs, double seconds, bool* closed) {
  *closed = false;
  std::string received;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
      0) {
    close(fd);
    return received;
  }
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Rounds up so that the pieces cover all bytes: 50 bytes in 40 pieces give (50 + 39) / 40 = 2
  // bytes each, sent in 25 steps.
  size_t piece =
      pieces > 1 ? (bytes.size() + pieces - 1) / pieces : bytes.size();
  size_t sent = 0;
  // Set only after connect, which may block. In the loop neither call may, so that a close by the
  // server is noticed between two pieces.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  auto next_send = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    if (sent < bytes.size() && std::chrono::steady_clock::now() >= next_send) {
      size_t n = std::min(piece, bytes.size() - sent);
      // Without MSG_NOSIGNAL, writing to a closed connection would kill the test process with
      // SIGPIPE. A failed send is not handled here; the recv below finds the close.
      ssize_t w = send(fd, bytes.data() + sent, n, MSG_NOSIGNAL);
      if (w > 0) sent += static_cast<size_t>(w);
      next_send += std::chrono::milliseconds(gapMs);
    }
    char buffer[4096];
    ssize_t r = recv(fd, buffer, sizeof(buffer), 0);
    // A reset counts as closed just like an orderly end; only "nothing to read yet" keeps the loop
    // going.
    if (r > 0) {
      received.append(buffer, static_cast<size_t>(r));
    } else if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      *closed = true;
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  close(fd);
  return received;
}

}  // namespace ambertide::testing
