// `ambertide-cli search` against servers that answer badly: each case ends
// within the time-outs, never a crash: in the empty result (exit 1) when
// the answer came in a normal status, else in a line naming the failure
// (exit 3).
#include <gtest/gtest.h>

#include <cstdio>

#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

struct BadAnswer {
  std::string name;
  json route;  // without "path": it answers every request
  double limitSeconds;
  std::string failure;  // the end of the stderr line; "": the empty result
};

TEST(BadAnswersTest, EveryBadAnswerIsTheEmptyResult) {
  const BadAnswer cases[] = {
      {"garbage bytes",
       {{"mode", "garbage"}, {"body_b64", "AP+A/wE/Pz8KDQoNCg0KDQoA"}},
       4,
       "unreachable: 712 服务器未响应!"},
      {"truncated JSON",
       {{"body",
         R"({"code":0,"data":{"song":{"list":[{"id":2565642,"title":"Hyp)"}},
       4,
       ""},
      {"HTML 500",
       {{"status", 500},
        {"reason", "Internal Server Error"},
        {"body",
         "<html><body><h1>500 Internal Server Error</h1></body></html>"}},
       4,
       "refused: HTTP 500"},
      // Beyond the answer cap: refused, not read.
      {"10 MB body",
       {{"body_repeat", "0123456789"}, {"repeat", 1024 * 1024}},
       6,
       "refused: answer larger than 8 MiB"},
      {"one byte a second",
       {{"mode", "drip"},
        {"interval_ms", 1000},
        {"body", std::string(200, '{')}},
       8,
       "unreachable: 713 读取数据失败!"},
      {"dropped connection",
       {{"mode", "close"}},
       4,
       "unreachable: 712 服务器未响应!"},
      // A meta tag and a long run of continuation bytes once overflowed the
      // stack in the charset sniff.
      {"meta and 0x80 bytes",
       // "<metaa" and 60,000 bytes 0x80.
       {{"body_b64", "PG1ldGFh" + [] {
           std::string run;
           for (int i = 0; i < 20000; ++i) run += "gICA";
           return run;
         }()}},
       4,
       ""},
      {"redirect loop",
       {{"status", 302},
        {"reason", "Found"},
        {"headers", json::array({json::array({"Location", "/loop"})})}},
       4,
       "unreachable: 712 服务器未响应!"},
  };
  std::printf("%-22s %-8s %s\n", "case", "exit", "seconds");
  for (const BadAnswer& c : cases) {
    LoopbackServer server(json::array({c.route}));
    TempDir dir;
    std::string config = WriteLoopbackConfig(dir, server);
    auto run = RunCliBinary({"search", "晚安喵"}, config);
    std::printf("%-22s %-8d %.2f\n", c.name.c_str(), run.exitCode, run.seconds);
    if (c.failure.empty()) {
      EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
      EXPECT_EQ(run.err, "结果为空，请换个搜索词\n") << c.name;
    } else {
      EXPECT_EQ(run.exitCode, 3) << c.name << ": " << run.err;
      EXPECT_EQ(run.err, "ambertide-cli: QQ音乐 (" + server.host() + ") " +
                             c.failure + "\n")
          << c.name;
    }
    EXPECT_LT(run.seconds, c.limitSeconds) << c.name;
  }
}

// Shaped from the notes: a Qingting answer whose object names both ids only
// after 60,000 other members, each an object the search must look into.
TEST(BadAnswersTest, AWideAnswerIsSearchedInOneWalk) {
  std::string body = "{";
  for (int i = 0; i < 60000; ++i) {
    body += "\"k";
    body += std::to_string(i);
    body += "\":{\"n\":0},";
  }
  body += R"("hit":{"channel_id":7,"program_id":8,"title":"t"}})";
  LoopbackServer server(json::array(
      {{{"path", "/m-bff/v1/search/result"}, {"body", body}}}));
  TempDir dir;
  std::string config = WriteLoopbackConfig(dir, server);
  auto run = RunCliBinary({"search", "--platform", "11", "--mode", "4", "晚安"},
                          config);
  std::printf("%-22s %-8d %.2f\n", "60,000 members", run.exitCode,
              run.seconds);
  // No cover or audio: the field list is short, but the page is found.
  EXPECT_NE(run.out.find("/channels/7/programs/8/,,t"), std::string::npos)
      << run.out << run.err;
  // Quadratic took 20 s here; a sanitizer slows the one walk several times.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(run.seconds, 30);
#else
  EXPECT_LT(run.seconds, 4);
#endif
}

TEST(BadAnswersTest, AnUnknownCertificateIsNeverAccepted) {
  LoopbackServer server(json::array(
      {{{"path", "/soso/fcgi-bin/client_search_cp"},
        {"body_file",
         "fixtures/"
         "qq-search-client_search_cp-newjson1-2018-zard-envelope-reconstructed."
         "json"}},
       {{"path", "/cgi-bin/musicu.fcg"},
        {"body_file", "fixtures/qq-musicu-search-unwrapped.json"}},
       {{"path", "/base/fcgi-bin/fcg_musicexpress.fcg"},
        {"body_file", "fixtures/qq-musicexpress-2017-unwrapped.json"}}}));
  TempDir dir;
  // The settings name no CA file: the test CA is unknown to the system's.
  std::string config =
      WriteLoopbackConfig(dir, server, {{"tls", "ca_bundle", ""}});
  auto run = RunCliBinary({"search", "晚安喵"}, config);
  std::printf("%-22s %-8d %.2f\n", "unknown CA", run.exitCode, run.seconds);
  // Nothing answered over TLS: the platform counts as unreachable.
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find(" unreachable: "), std::string::npos) << run.err;
  EXPECT_LT(run.seconds, 4);
  for (const json& r : server.Requests()) EXPECT_FALSE(r["tls"].get<bool>());
}

}  // namespace
}  // namespace ambertide
