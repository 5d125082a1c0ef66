/*
 * Runs a private tinyproxy process for as long as a Tinyproxy object lives. The constructor picks
 * a free port, writes a config into the object's temporary directory, spawns the program and polls
 * the port; the destructor stops the process. When the spawn fails, pid_ stays -1, which started()
 * reports and the destructor takes as nothing to stop.
 */
#include "support/tinyproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace ambertide::testing {
namespace {

bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

}  // namespace

// Binding with port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed again, so nothing reserves the port afterwards.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

Tinyproxy::Tinyproxy(const std::string& user, const std::string& password) {
  port_ = FreeLoopbackPort();
  std::string config = "Port " + std::to_string(port_) +
                       "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                       "MaxClients 20\nLogLevel Critical\n"
                       "LogFile \"" +
                       dir_.path() + "/tinyproxy.log\"\n";
  if (!user.empty()) config += "BasicAuth " + user + " " + password + "\n";
  std::string path = dir_.Write("tinyproxy.conf", config);
  std::vector<char*> argv = {const_cast<char*>("tinyproxy"),
                             const_cast<char*>("-d"), const_cast<char*>("-c"),
                             path.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "tinyproxy", nullptr, nullptr, argv.data(), environ) !=
      0) {
    return;
  }
  pid_ = pid;
  // The spawn returns before the child listens, so this waits up to about two seconds (100 times
  // 20 ms) for a connection to succeed.
  for (int i = 0; i < 100 && !CanConnect(port_); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Tinyproxy::~Tinyproxy() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Blocks until the child has exited, so no zombie remains and dir_ is destroyed only
    // afterwards.
    waitpid(pid_, &status, 0);
  }
}

std::string Tinyproxy::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

}  // namespace ambertide::testing
