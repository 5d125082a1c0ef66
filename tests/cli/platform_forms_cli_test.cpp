// Kuwo, Kugou, Ximalaya and Qingting FM on the command line: each gives the
// five values. Kuwo's search answer is recorded (tests/fixtures); every
// other answer is shaped from the platform notes. The Ximalaya server
// encrypts its address and the Qingting server checks the signature.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

TEST(CliPlatformFormsTest, EachGivesTheFiveValues) {
  auto body = [](const std::string& path, const std::string& text) {
    return json{{"path", path}, {"body", text}};
  };
  LoopbackServer server(json::array(
      {{{"path", "/r.s"},
        {"body_file",
         "fixtures/kuwo-search-r.s-pc-nonstrict-2026-qingtian-fragment.txt"}},
       body("/anti.s", "http://sycdn.kuwo.cn/152809941.mp3"),
       body("/pic.web", "http://img1.kwcdn.kuwo.cn/star/500/1.jpg"),
       body("/api/v3/search/song",
            R"({"status":1,"data":{"info":[{"hash":"H1","songname":"晴天",)"
            R"("singername":"周杰伦","album_id":"9","Accompany":0}]}})"),
       body("/app/i/getSongInfo.php",
            R"({"url":"https://webfs.kugou.com/h1.mp3",)"
            R"("album_img":"http://imge.kugou.com/{size}/h1.jpg"})"),
       body("/revision/search/main",
            R"({"ret":200,"data":{"track":{"docs":[{"id":5,"title":"晴天故事",)"
            R"("nickname":"主播","coverPath":"storages/5.jpg"}]}}})"),
       {{"query_contains", "trackId=5&"},
        {"body",
         R"({"trackInfo":{"playUrlList":[{"type":"M4A_64",)"
         R"("url":"{{ENC:https://aod.xmcdn.com/5.m4a}}"}]}})"},
        {"check",
         {{"kind", "aes_ecb_urls"},
          {"key", "aaad3e4fd540b0f79dca95606e72bf93"}}}},
       body("/m-bff/v1/search/result",
            R"({"data":[{"title":"晴天电台","podcaster":"主持","cover":"https://pic.qtfm/1.jpg",)"
            R"("url":"https://m.qingting.fm/vchannels/11/programs/22"}]})"),
       {{"path", "/m-bff/v1/audiostreams/channel/11/program/22"},
        {"body", R"({"data":{"editions":[{"urls":["https://od.qtfm.cn/22.m4a"]}]}})"},
        {"check",
         {{"kind", "hmac_md5_query"},
          {"param", "sign"},
          {"key", "99@b8#571(bb38_b"},
          {"refusal", R"({"errorno":40001})"}}}}}));
  TempDir dir;
  std::string config = WriteLoopbackConfig(
      dir, server,
      {{"cookies", "ximalaya", "1&_token=T"},
       {"cookies", "qingting", "access_token=A; qingting_id=Q"}});
  struct Case {
    std::string platform, audio, title;
  } cases[] = {{"4", "http://sycdn.kuwo.cn/152809941.mp3",
                "志明与春娇+晴天 (2013小巨蛋演唱会第三场)"},
               {"5", "https://webfs.kugou.com/h1.mp3", "晴天"},
               {"10", "https://aod.xmcdn.com/5.m4a", "晴天故事"},
               {"11", "https://od.qtfm.cn/22.m4a", "晴天电台"}};
  for (const Case& c : cases) {
    auto run = RunCliBinary(
        {"search", "--platform", c.platform, "--json", "晴天"}, config);
    ASSERT_EQ(run.exitCode, 0) << c.platform << run.err;
    json report = json::parse(run.out);
    EXPECT_EQ(report["audio"], c.audio) << c.platform;
    EXPECT_EQ(report["title"], c.title) << c.platform;
    for (const char* field : {"page", "singer", "cover"}) {
      EXPECT_NE(report[field], "") << c.platform << " " << field;
    }
  }
}

}  // namespace
}  // namespace ambertide
