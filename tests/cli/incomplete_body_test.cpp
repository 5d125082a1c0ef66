// A body that breaks off before the length its header announced is a failed
// request for every caller that reads it. The answers are shaped: a server
// that announces more bytes than it sends.
#include <gtest/gtest.h>

#include <functional>

#include "lookups/lookup_support.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

struct Seen {
  bool failed;
  std::string arrived;  // what the caller still shows of the body
};

TEST(IncompleteBodyTest, IsAFailureForEveryCaller) {
  LoopbackServer server(json::array(
      {{{"path", "/cut"}, {"mode", "cut"}, {"body", "partial"}},
       {{"path", "/whole"}, {"body", "complete"}}}));
  TempDir dir;
  std::string config = WriteLoopbackConfig(dir, server);
  struct Case {
    const char* caller;
    std::function<Seen(const std::string& path)> run;
  } cases[] = {
      {"PlatformGet",
       [&](const std::string& path) {
         LoopbackHosts hosts(server);
         LookupContext context;
         std::string body = PlatformGet(context, server.Url(path));
         RequestRecord record = context.Requests().at(0);
         return Seen{record.failure == kReadFailureStatus && body.empty(),
                     body};
       }},
      {"fetch",
       [&](const std::string& path) {
         auto run = RunCliBinary({"fetch", server.Url(path)}, config);
         json report = json::parse(run.out);
         bool failed = run.exitCode == 1 &&
                       report["status"] == kReadFailureStatus &&
                       report["bodyComplete"] == false;
         EXPECT_TRUE(failed || (run.exitCode == 0 &&
                                report["status"] == "200 OK"))
             << run.out;
         return Seen{failed, report["text"].get<std::string>()};
       }},
  };
  for (const Case& c : cases) {
    Seen cut = c.run("/cut");
    EXPECT_TRUE(cut.failed) << c.caller;
    Seen whole = c.run("/whole");
    EXPECT_FALSE(whole.failed) << c.caller;
    EXPECT_EQ(whole.arrived, "complete") << c.caller;
  }
  // The command line still prints the bytes that came.
  auto cut = RunCliBinary({"fetch", server.Url("/cut")}, config);
  EXPECT_EQ(json::parse(cut.out)["text"], "partial");
  EXPECT_EQ(json::parse(cut.out)["bodyLength"], 7);
}

}  // namespace
}  // namespace ambertide
