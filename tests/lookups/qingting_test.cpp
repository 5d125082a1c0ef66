// Qingting FM's signed stream address (the loopback server recomputes the
// `sign` with the key and refuses a wrong one, as the service does), the
// deep-link ids and both forms of the stream answer. Every answer here is
// shaped from the platform notes.
#include <gtest/gtest.h>

#include "lookups/lookup_context.h"
#include "lookups/qingting.h"
#include "lookups/result_text.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::BodyRoute;
using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestHeader;
using ::ambertide::testing::RequestsTo;
using json = nlohmann::json;

constexpr char kDefaultKey[] = "99@b8#571(bb38_b";
constexpr char kLogin[] = "access_token=AT%2F1; qingting_id=QID7";

// Programmes named only by their deep links; the first is a fragment.
constexpr char kLinkedSearch[] =
    R"x({"data":{"data":[{"doclist":{"docs":[)x"
    R"x({"title":"夜读 (片段)","url":"qingtingfm://app.qingting.fm/channels/1/programs/9"},)x"
    R"x({"title":"夜读","podcaster":"主持人","channel_name":"夜读电台",)x"
    R"x("cover":"https://pic.qtfm/c.jpg",)x"
    R"x("url":"https://m.qingting.fm/vchannels/1001/programs/2002"}]}}]}})x";

json StreamRoute(const std::string& channel, const std::string& program,
                 const std::string& answer) {
  return {{"path", "/m-bff/v1/audiostreams/channel/" + channel + "/program/" +
                       program},
          {"body", answer},
          {"check",
           {{"kind", "hmac_md5_query"},
            {"param", "sign"},
            {"key", kDefaultKey},
            {"refusal", R"({"errorno":40001,"errormsg":"sign error"})"}}}};
}

TEST(QingtingTest, DeepLinksAndTheSignedStreamWithTheDefaultKey) {
  LoopbackServer server(json::array(
      {BodyRoute("/m-bff/v1/search/result", kLinkedSearch),
       StreamRoute("1001", "2002",
                   R"({"errorno":0,"data":{"editions":[{"bitrate":64,)"
                   R"("urls":["https://od.qtfm.cn/2002-64.m4a"]}]}})")}));
  LoopbackHosts hosts(server, {{"cookies", "qingting", kLogin}});
  LookupContext context;
  std::vector<std::string> f =
      SplitResultText(QingtingLookup("夜读", context));
  EXPECT_EQ(f, (std::vector<std::string>{
                   "https://" + server.host() + "/channels/1001/programs/2002/",
                   "https://od.qtfm.cn/2002-64.m4a", "夜读", "主持人",
                   "https://pic.qtfm/c.jpg"}));
  Hit hit = context.Hits().at(0);
  EXPECT_EQ(hit.songId, "2002");
  EXPECT_EQ(hit.album, "夜读电台");
  EXPECT_EQ(hit.quality, "64");
  json stream =
      RequestsTo(server, "/m-bff/v1/audiostreams/channel/1001/program/2002")
          .at(0);
  EXPECT_TRUE(stream["tls"].get<bool>());
  EXPECT_EQ(RequestHeader(stream, "Cookie"), kLogin);
  std::string query = stream["query"];
  EXPECT_EQ(query.rfind("access_token=AT%2F1&device_id=", 0), 0u) << query;
  EXPECT_NE(query.find("&qingting_id=QID7&type=play&sign="), std::string::npos);
  for (const RequestRecord& r : context.Requests()) {
    EXPECT_EQ(r.url.find("AT%2F1"), std::string::npos) << r.url;
  }
}

TEST(QingtingTest, AWrongKeyIsRefusedAndEditionsNameASingleUrlToo) {
  LoopbackServer server(json::array(
      {BodyRoute("/m-bff/v1/search/result", kLinkedSearch),
       StreamRoute("1001", "2002",
                   R"({"errorno":0,"data":{"editions":[{"url":""},)"
                   R"({"url":"https://od.qtfm.cn/2002.m4a"}]}})")}));
  {
    LoopbackHosts hosts(server, {{"cookies", "qingting", kLogin}});
    LookupContext context;
    QingtingLookup("夜读", context);
    EXPECT_EQ(context.Hits().at(0).song.audioUrl, "https://od.qtfm.cn/2002.m4a");
  }
  LoopbackHosts hosts(server, {{"cookies", "qingting", kLogin},
                               {"qingting", "sign_key", "fpMn12&38f_2e"}});
  LookupContext context;
  QingtingLookup("夜读", context);
  Hit hit = context.Hits().at(0);
  EXPECT_EQ(hit.song.audioUrl, "");
  EXPECT_FALSE(hit.note.empty());
}

TEST(QingtingTest, ListsEveryProgrammeWithItsOwnStream) {
  LoopbackServer server(json::array(
      {BodyRoute("/m-bff/v1/search/result", kLinkedSearch),
       StreamRoute("1001", "2002",
                   R"({"data":{"editions":[{"urls":["https://od/2002"]}]}})"),
       StreamRoute("1", "9",
                   R"({"data":{"editions":[{"urls":["https://od/9"]}]}})")}));
  LoopbackHosts hosts(server, {{"cookies", "qingting", kLogin}});
  LookupOptions options;
  options.listCount = 5;
  LookupContext context(options);
  QingtingLookup("夜读", context);
  std::vector<Hit> hits = context.Hits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].song.audioUrl, "https://od/2002");
  EXPECT_EQ(hits[1].song.audioUrl, "https://od/9");
}

TEST(QingtingTest, DeepLinkIds) {
  struct Case {
    std::string url, channel, program;
  };
  for (const Case& c : std::vector<Case>{
           {"qingtingfm://app.qingting.fm/channels/12/programs/34", "12", "34"},
           {"https://m.qingting.fm/vchannels/5/programs/6?x=1", "5", "6"},
           {"https://m.qingting.fm/vchannels/5", "", ""},
           {"", "", ""},
           {"channels/x/programs/7", "", ""}}) {
    auto [channel, program] = QingtingLinkIds(c.url);
    EXPECT_EQ(channel, c.channel) << c.url;
    EXPECT_EQ(program, c.program) << c.url;
  }
}

}  // namespace
}  // namespace ambertide
