// The shared cache in a Redis started for the test (Debian's redis-server),
// stopped half-way. The platform answer is the recorded NetEase one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "serve/serve_harness.h"
#include "support/lookup_env.h"

namespace ambertide {
namespace {

using ::ambertide::testing::HttpGet;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestsTo;
using ::ambertide::testing::ServeProcess;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

// Port 0 in the zeroed address makes the kernel pick a free port, which getsockname then reads
// back. The socket is closed before the number is returned, so nothing holds the port until Redis
// binds it.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t size = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

class RedisServer {
 public:
  // port_ is filled before the fork, so parent and child work with the same number.
  explicit RedisServer(const TempDir& dir) : port_(FreePort()) {
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      // The empty save rule and appendonly no switch persistence off.
      execlp("redis-server", "redis-server", "--port",
             std::to_string(port_).c_str(), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", "no", "--dir", dir.path().c_str(), nullptr);
      // Reached only when exec fails. _exit skips the exit handlers and stdio flushes copied from
      // the test process.
      _exit(127);
    }
    // Ready when it takes connections.
    for (int i = 0; i < 200; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port_));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bool up = connect(fd, reinterpret_cast<sockaddr*>(&address),
                        sizeof(address)) == 0;
      close(fd);
      if (up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~RedisServer() { Stop(); }
  // SIGKILL gives Redis no orderly shutdown, and waitpid returns once it is gone, so connections
  // fail from then on. Resetting pid_ makes the destructor's later call do nothing, instead of
  // signalling a number that may belong to another process by then.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  int pid_ = -1;
};

TEST(RedisCacheTest, InstancesShareItAndKeepWorkingWhenItIsAway) {
  TempDir dir;
  RedisServer redis(dir);
  LoopbackServer platforms(json::array(
      {{{"path", "/api/search/get/web"},
        {"body_file", "fixtures/netease-search-get-web-badapple.json"}},
       {{"path", "/api/song/detail/"},
        {"body_file", "fixtures/netease-api-song-detail-2017-chengdu.json"}}}));
  std::string config = WriteLoopbackConfig(
      dir, platforms,
      {{"serve", "rate", "0"}, {"serve", "redis", redis.address()}});
  // Both read one settings file, hence the same Redis and platform server, but each has its own
  // port and log.
  ServeProcess first(config);
  ServeProcess second(config);
  ASSERT_TRUE(first.started() && second.started()) << first.Log();
  auto searches = [&] {
    return RequestsTo(platforms, "/api/search/get/web").size();
  };
  auto search = [](const ServeProcess& serve, const std::string& keyword) {
    return HttpGet(serve.port(), "/v1/search?platform=1&keyword=" + keyword);
  };

  ASSERT_EQ(search(first, "a").status, 200);
  EXPECT_EQ(searches(), 1u);
  // The other instance finds it in Redis.
  testing::HttpReply shared = search(second, "a");
  EXPECT_EQ(shared.status, 200);
  EXPECT_EQ(json::parse(shared.body)["title"], "Bad Apple!!");
  EXPECT_EQ(searches(), 1u);
  EXPECT_NE(HttpGet(second.port(), "/metrics")
                .body.find("ambertide_shared_cache_up 1"),
            std::string::npos);

  redis.Stop();
  // New keywords, so no earlier search can answer them: the platform's count must go from 1 to 4.
  for (const char* keyword : {"b", "c", "d"}) {
    EXPECT_EQ(search(second, keyword).status, 200) << keyword;
  }
  EXPECT_EQ(searches(), 4u);
  EXPECT_NE(HttpGet(second.port(), "/metrics")
                .body.find("ambertide_shared_cache_up 0"),
            std::string::npos);
  std::string log = second.Log();
  size_t away = log.find("is away");
  ASSERT_NE(away, std::string::npos) << log;
  // The second find starts one past the first match, so three searches without Redis may log the
  // loss only once.
  EXPECT_EQ(log.find("is away", away + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace ambertide
