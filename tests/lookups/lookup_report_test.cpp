// How a lookup run ends, against loopback servers that play each class.
// Recorded answers: the Kugou lyrics search and download, the QQ key
// answer. Every other answer here is shaped from the platform notes.
#include <gtest/gtest.h>

#include <thread>

#include "lookups/fivesing.h"
#include "lookups/lookup_support.h"
#include "lookups/platform_table.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "support/tinyproxy.h"
#include "web/http_client.h"

namespace ambertide {
namespace {

using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::FixtureRoute;
using ::ambertide::testing::FreeLoopbackPort;
using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestsTo;
using json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

constexpr int kFivesing = 6;
constexpr int kLizhi = 12;
constexpr int kLyrics = 9;

json Status(const std::string& path, int status) {
  return {{"path", path},
          {"status", status},
          {"reason", "Server Error"},
          {"body", "<html>error</html>"}};
}

struct ClassCase {
  std::string name;
  int platform;
  json routes;
  // Host settings (key) moved elsewhere: "closed" a port nothing listens
  // on, else the value itself.
  std::vector<std::pair<std::string, std::string>> hosts;
  bool unknownCa;
  LookupStatus status;
  std::string reason;  // what the reason ends with after "host: "
};

TEST(LookupReportTest, EachRunEndsInOneClass) {
  const std::string closed = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  const ClassCase cases[] = {
      {"recorded lyrics hit",
       kLyrics,
       json::array(
           {FixtureRoute("/search", "kugou-lyrics-search-jiuer.json"),
            FixtureRoute("/download", "kugou-lyrics-download-lrc-jiuer.json")}),
       {},
       false,
       LookupStatus::kHit,
       ""},
      {"no hit",
       kFivesing,
       json::array({BodyRoute("/home/json", R"({"list":[]})")}),
       {},
       false,
       LookupStatus::kNoHit,
       ""},
      {"HTTP 500",
       kFivesing,
       json::array({Status("/home/json", 500)}),
       {},
       false,
       LookupStatus::kRefused,
       "HTTP 500"},
      {"Lizhi's refusal code",
       kLizhi,
       json::array({BodyRoute("/vodapi/search/voice",
                              R"({"code":1001,"msg":"请求过于频繁"})")}),
       {},
       false,
       LookupStatus::kRefused,
       "code 1001 请求过于频繁"},
      {"5sing's refusal code",
       kFivesing,
       json::array(
           {BodyRoute("/home/json", R"({"code":403,"message":"forbidden"})")}),
       {},
       false,
       LookupStatus::kRefused,
       "code 403 forbidden"},
      {"the lyrics service's refusal",
       kLyrics,
       json::array({BodyRoute(
           "/search", R"({"status":0,"info":"key error","candidates":[]})")}),
       {},
       false,
       LookupStatus::kRefused,
       "status 0 key error"},
      {"nothing listens",
       kFivesing,
       json::array(),
       {{"fivesing_search", "closed"}},
       false,
       LookupStatus::kUnreachable,
       "711 发送请求失败!"},
      {"the name does not resolve",
       kLizhi,
       json::array(),
       {{"lizhi_api", "music.ambertide.invalid"}},
       false,
       LookupStatus::kUnreachable,
       "711 发送请求失败!"},
      {"a certificate of an unknown CA",
       kLizhi,
       json::array(
           {BodyRoute("/vodapi/search/voice", R"({"code":0,"data":[]})")}),
       {},
       true,
       LookupStatus::kUnreachable,
       "711 发送请求失败!"},
  };
  for (const ClassCase& c : cases) {
    LoopbackServer server(c.routes);
    Rows rows;
    std::string host = server.host();
    for (const auto& [key, value] : c.hosts) {
      host = value == "closed" ? closed : value;
      rows.push_back({"hosts", key, host});
    }
    LoopbackHosts hosts(server, rows);
    // The system's CAs, which do not know the test CA.
    if (c.unknownCa) SetCaBundle("");
    LookupOutcome outcome = RunPlatformLookupReport(c.platform, "晴天");
    EXPECT_EQ(LookupStatusName(outcome.status), LookupStatusName(c.status))
        << c.name << ": " << outcome.reason;
    if (c.reason.empty()) {
      EXPECT_EQ(outcome.reason, "") << c.name;
    } else {
      EXPECT_EQ(outcome.reason, host + ": " + c.reason) << c.name;
      EXPECT_EQ(outcome.reasonHost, host) << c.name;
    }
    EXPECT_FALSE(outcome.requests.empty()) << c.name;
  }

  LookupOutcome gone = RunPlatformLookupReport(3, "晴天");
  EXPECT_EQ(gone.status, LookupStatus::kClosed);
  EXPECT_TRUE(gone.requests.empty());
}

TEST(LookupReportTest, TheQqKeyRequestsAreRecorded) {
  LoopbackServer server(
      json::array({FixtureRoute("/base/fcgi-bin/fcg_musicexpress.fcg",
                                "qq-musicexpress-2017-unwrapped.json"),
                   BodyRoute("/soso/fcgi-bin/client_search_cp", "{}")}));
  // The fallback key host is gone: its failure is recorded too.
  std::string closed = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  LoopbackHosts hosts(server, {{"qq", "gateway", "classic"},
                               {"hosts", "qq_key_fallback", closed}});
  LookupOutcome outcome = RunPlatformLookupReport(0, "NONE");
  bool key = false;
  for (const RequestRecord& r : outcome.requests) {
    if (r.url.find("/fcg_musicexpress.fcg?json=3&format=json&guid=") ==
        std::string::npos) {
      continue;
    }
    key = true;
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.host, server.host());
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_GT(r.bytes, 0u);
  }
  EXPECT_TRUE(key);
  EXPECT_EQ(outcome.status, LookupStatus::kNoHit);

  LoopbackServer empty_key(json::array(
      {BodyRoute("/base/fcgi-bin/fcg_musicexpress.fcg", R"({"key":""})"),
       BodyRoute("/soso/fcgi-bin/client_search_cp", "{}")}));
  LoopbackHosts fallback_hosts(
      empty_key,
      {{"qq", "gateway", "classic"}, {"hosts", "qq_key_fallback", closed}});
  LookupOutcome failed = RunPlatformLookupReport(0, "NONE");
  EXPECT_EQ(failed.status, LookupStatus::kUnreachable);
  EXPECT_EQ(failed.reasonHost, closed);
}

TEST(LookupReportTest, TwoLookupsAtOnceKeepTheirOwnReports) {
  json hit = {{"path", "/home/json"},
              {"delay_ms", 300},
              {"body", R"({"list":[{"songId":1,"songName":"A","singer":"S",)"
                       R"("typeEname":"yc","image":""}]})"}};
  json refused = Status("/vodapi/search/voice", 503);
  refused["delay_ms"] = 300;
  LoopbackServer server(json::array(
      {hit, refused,
       BodyRoute("/song/getSongUrl",
                 R"({"code":0,"data":{"hqurl":"http://a/b.mp3"}})")}));
  LoopbackHosts hosts(server);
  LookupOutcome fivesing, lizhi;
  std::thread first(
      [&] { fivesing = RunPlatformLookupReport(kFivesing, "A"); });
  std::thread second([&] { lizhi = RunPlatformLookupReport(kLizhi, "A"); });
  first.join();
  second.join();
  EXPECT_EQ(fivesing.status, LookupStatus::kHit);
  ASSERT_EQ(fivesing.requests.size(), 2u);
  for (const RequestRecord& r : fivesing.requests) {
    EXPECT_EQ(r.url.find("/vodapi/"), std::string::npos) << r.url;
  }
  EXPECT_EQ(lizhi.status, LookupStatus::kRefused);
  ASSERT_EQ(lizhi.requests.size(), 1u);
  EXPECT_EQ(lizhi.requests[0].httpStatus, 503);
  EXPECT_EQ(lizhi.reason, server.host() + ": HTTP 503");
}

TEST(LookupReportTest, FivesingListsItsHitsAndAsksTheirAddressesAtOnce) {
  // The first item is an accompaniment by the site's own type flag.
  std::string items;
  for (int i = 0; i < 4; ++i) {
    items += std::string(i ? "," : "") + R"({"songId":)" +
             std::to_string(10 + i) + R"(,"songName":"歌)" + std::to_string(i) +
             R"(","singer":"S",)" + R"("typeEname":")" +
             (i == 0 ? "bz" : "yc") + R"(","image":""})";
  }
  LoopbackServer server(json::array(
      {BodyRoute("/home/json", R"({"list":[)" + items + "]}"),
       {{"path", "/song/getSongUrl"},
        {"delay_ms", 300},
        {"body", R"({"code":0,"data":{"hqurl":"http://a/b.mp3"}})"}}}));
  LoopbackHosts hosts(server);
  LookupOptions options;
  options.listCount = 3;
  LookupOutcome listed = RunPlatformLookupReport(kFivesing, "歌", options);
  ASSERT_EQ(listed.hits.size(), 3u);
  EXPECT_EQ(listed.hits[0].songId, "11");  // chosen first
  EXPECT_EQ(listed.hits[1].songId, "10");
  EXPECT_EQ(listed.hits[2].songId, "12");
  for (const Hit& hit : listed.hits)
    EXPECT_EQ(hit.song.audioUrl, "http://a/b.mp3");
  auto media = RequestsTo(server, "/song/getSongUrl");
  ASSERT_EQ(media.size(), 3u);
  // Asked at once: all three were in before the first answer came back.
  double first = media[0]["time"], last = media[2]["time"];
  EXPECT_LT(last - first, 0.25);

  LookupOutcome single = RunPlatformLookupReport(kFivesing, "歌");
  ASSERT_EQ(single.hits.size(), 1u);
  EXPECT_EQ(single.hits[0].songId, "11");
}

TEST(LookupReportTest, AddressesHideLoginValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://a.example/p?id=1&access_token=SECRET&x=2",
       "https://a.example/p?id=1&access_token=…&x=2"},
      {"http://u:pw@a.example:81/p?qqmusic_key=S&MUSIC_U=T#frag",
       "http://a.example:81/p?qqmusic_key=…&MUSIC_U=…#frag"},
      {"http://a.example/p?token=&tokens=1",
       "http://a.example/p?token=…&tokens=1"},
      {"http://a.example/plain", "http://a.example/plain"},
      {"not an address?token=1", "not an address?token=…"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(RedactedAddress(url), shown);
}

}  // namespace
}  // namespace ambertide
