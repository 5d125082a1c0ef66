// Migu's PC search and MIGUM3.0 listen address. The old mobile search has
// answered without songs since about 2022 and is no longer asked; no answer
// of the newer forms is recorded, so every answer here is shaped from the
// platform notes and other clients' readers (marked where it matters).
#include <gtest/gtest.h>

#include "lookups/migu.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestHeader;
using ::ambertide::testing::RequestsTo;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;
using Fields = std::vector<std::string>;

constexpr char kSearch[] = "/pc/resource/song/item/search/v1.0";
constexpr char kListen[] = "/MIGUM3.0/strategy/pc/listen/v1.0";
// shaped from the notes: a bare list, a ringtone first
constexpr char kSearchAnswer[] =
    R"j([{"songName":"告白气球 (铃声)","singerList":[{"name":"周杰伦"}],)j"
    R"j("copyrightId":"60054704099","contentId":"600907000009041499"},)j"
    R"j({"songName":"告白气球","singerList":[{"id":"112","name":"周杰伦"}],)j"
    R"j("album":"周杰伦的床边故事","copyrightId":"60054704037",)j"
    R"j("contentId":"600907000009041441","songId":"1004202180",)j"
    R"j("img3":"/data/oss/resource/00/3x/s_ZhU.jpg"}])j";

// The listen service answers only with its channel header; without it, its
// refusal.
json ListenRoutes(const std::string& answer) {
  return json::array(
      {{{"path", kListen}, {"header", {"channel", "0146951"}}, {"body", answer}},
       BodyRoute(kListen, R"({"code":"100002","info":"渠道错误"})")});
}

LoopbackServer* Server(const std::string& listen,
                       const std::string& search = kSearchAnswer) {
  json routes = ListenRoutes(listen);
  routes.insert(routes.begin(), BodyRoute(kSearch, search));
  return new LoopbackServer(routes);
}

class MiguTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetProcessValues(); }
};

TEST_F(MiguTest, SearchSkipsTheRingtoneAndListensWithTheChannel) {
  std::unique_ptr<LoopbackServer> server(Server(
      R"({"code":"000000","data":{"url":"//freetyst.nf.migu.cn/full.mp3"}})"));
  LoopbackHosts hosts(*server);
  LookupContext context;
  std::string h = server->host();
  EXPECT_EQ(SplitResultText(MiguLookup("告白气球", context)),
            (Fields{"https://" + h + "/v3/music/song/60054704037",
                    "https://freetyst.nf.migu.cn/full.mp3", "告白气球",
                    "周杰伦",
                    "https://" + h + "/data/oss/resource/00/3x/s_ZhU.jpg"}));
  ASSERT_EQ(context.Hits().size(), 1u);
  EXPECT_EQ(context.Hits()[0].album, "周杰伦的床边故事");
  EXPECT_EQ(context.Hits()[0].songId, "60054704037");
  EXPECT_EQ(context.Hits()[0].quality, "128");
  json search = RequestsTo(*server, kSearch).at(0);
  EXPECT_EQ(search["query"], "text=%E5%91%8A%E7%99%BD%E6%B0%94%E7%90%83"
                             "&pageNo=1&pageSize=10");
  json listen = RequestsTo(*server, kListen).at(0);
  EXPECT_TRUE(listen["tls"]);
  EXPECT_EQ(listen["query"],
            "scene=&netType=01&resourceType=2&copyrightId=60054704037"
            "&contentId=600907000009041441&toneFlag=PQ");
  EXPECT_EQ(RequestHeader(listen, "uid"), "1234");
}

TEST_F(MiguTest, AWrongChannelIsRefusedAndTheHitSaysWhy) {
  std::unique_ptr<LoopbackServer> server(Server(
      R"({"code":"000000","data":{"url":"https://freetyst.nf.migu.cn/full.mp3"}})"));
  LoopbackHosts hosts(*server, {{"migu", "channel", "014000D"}});
  LookupContext context;
  Fields f = SplitResultText(MiguLookup("告白气球", context));
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[1], "");
  EXPECT_EQ(context.Status(), LookupStatus::kHit);
  EXPECT_NE(context.Reason().find("mainland China"), std::string::npos);
  EXPECT_EQ(context.Hits().at(0).quality, "");
}

TEST_F(MiguTest, AHigherToneFallsBackToTheStandardOne) {
  json routes = json::array(
      {BodyRoute(kSearch, kSearchAnswer),
       {{"path", kListen},
        {"query_contains", "toneFlag=SQ"},
        {"body", R"({"code":"000000","data":{"url":""}})"}},
       {{"path", kListen},
        {"query_contains", "toneFlag=PQ"},
        {"body", R"({"code":"000000","data":{"url":"https://f.migu/pq.mp3"}})"}}});
  LoopbackServer server(routes);
  LoopbackHosts hosts(server);
  LookupOptions options;
  options.quality = "best";
  LookupContext context(options);
  EXPECT_EQ(SplitResultText(MiguLookup("告白气球", context)).at(1),
            "https://f.migu/pq.mp3");
  EXPECT_EQ(context.Hits().at(0).quality, "128");
  EXPECT_EQ(RequestsTo(server, kListen).size(), 2u);
}

TEST_F(MiguTest, GroupedAnswersListingAndNothing) {
  // Some clients read the answer as lists of lists.
  std::string grouped = std::string("[") + kSearchAnswer + "]";
  std::unique_ptr<LoopbackServer> server(Server(
      R"({"code":"000000","data":{"url":"https://f.migu/a.mp3"}})", grouped));
  LoopbackHosts hosts(*server);
  LookupOptions options;
  options.listCount = 2;
  LookupContext context(options);
  MiguLookup("告白气球", context);
  std::vector<Hit> hits = context.Hits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].songId, "60054704037");
  EXPECT_EQ(hits[1].songId, "60054704099");
  EXPECT_EQ(RequestsTo(*server, kListen).size(), 2u);

  for (std::string answer : {"[]", R"({"data":[]})", "<html>"}) {
    std::unique_ptr<LoopbackServer> empty(Server("{}", answer));
    LoopbackHosts empty_hosts(*empty);
    LookupContext none;
    EXPECT_EQ(MiguLookup("x", none), EmptyResultMessage()) << answer;
    EXPECT_TRUE(RequestsTo(*empty, kListen).empty());
  }
}

TEST_F(MiguTest, TheCommandLineGivesTheFiveValues) {
  std::unique_ptr<LoopbackServer> server(Server(
      R"({"code":"000000","data":{"url":"https://freetyst.nf.migu.cn/full.mp3"}})"));
  TempDir dir;
  std::string config = WriteLoopbackConfig(dir, *server);
  auto run =
      RunCliBinary({"search", "--platform", "8", "--json", "告白气球"}, config);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  json out = json::parse(run.out);
  std::string h = server->host();
  EXPECT_EQ(out["page"], "https://" + h + "/v3/music/song/60054704037");
  EXPECT_EQ(out["audio"], "https://freetyst.nf.migu.cn/full.mp3");
  EXPECT_EQ(out["title"], "告白气球");
  EXPECT_EQ(out["singer"], "周杰伦");
  EXPECT_EQ(out["cover"], "https://" + h + "/data/oss/resource/00/3x/s_ZhU.jpg");
}

}  // namespace
}  // namespace ambertide
