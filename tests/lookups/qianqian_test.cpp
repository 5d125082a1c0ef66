// 千千音乐: the signed search and track link. No answer of the service is
// recorded; every answer here is shaped from the platform notes. The server
// recomputes each `sign` with the secret and refuses a wrong one, as the
// service does.
#include <gtest/gtest.h>

#include "lookups/platform_table.h"
#include "lookups/qianqian.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "text/digest.h"

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackHosts;
using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestHeader;
using ::ambertide::testing::RequestsTo;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;
using Fields = std::vector<std::string>;

constexpr char kSecret[] = "0b50b02fd0d73a9c4c8c3a781c30845f";
constexpr char kSearch[] = "/v1/search";
constexpr char kTrackLink[] = "/v1/song/tracklink";
constexpr char kRefusal[] =
    R"({"errno":22463,"errmsg":"签名错误","data":{}})";
constexpr char kSearchAnswer[] =
    R"j({"errno":22000,"errmsg":"成功","data":{"typeTrack":[)j"
    R"j({"TSID":"T10001","title":"晴天 (伴奏)","artist":[{"name":"某人"}],)j"
    R"j("pic":"https://img01.dmhmusic.com/a.jpg","isVip":0},)j"
    R"j({"TSID":"T10038919283","title":"晴天","albumTitle":"叶惠美",)j"
    R"j("artist":[{"name":"周杰伦"},{"name":"客人"}],)j"
    R"j("pic":"https://img01.dmhmusic.com/q.jpg","isVip":1}]}})j";

json Signed(const std::string& path, const std::string& body,
            const std::string& query = "") {
  json route = {{"path", path},       {"verify", "qianqian_sign"},
                {"secret", kSecret},  {"refusal", kRefusal},
                {"body", body}};
  if (!query.empty()) route["query_contains"] = query;
  return route;
}

json Routes(const std::string& hitLink) {
  return json::array(
      {Signed(kSearch, kSearchAnswer),
       Signed(kTrackLink, hitLink, "TSID=T10038919283"),
       Signed(kTrackLink,
              R"({"errno":22000,"data":{"path":"https://audio.91q.com/b.mp3","rate":128}})",
              "TSID=T10001")});
}

constexpr char kFullLink[] =
    R"({"errno":22000,"data":{"path":"https://audio.91q.com/q.mp3","rate":320,)"
    R"("trail_audio_info":{"path":"https://audio.91q.com/q-trail.mp3"}}})";

class QianqianTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetProcessValues(); }
};

TEST_F(QianqianTest, SignedSearchAndTrackLink) {
  LoopbackServer server(Routes(kFullLink));
  LoopbackHosts hosts(server);
  LookupContext context;
  EXPECT_EQ(SplitResultText(QianqianLookup("晴天", context)),
            (Fields{"https://" + server.host() + "/song/T10038919283",
                    "https://audio.91q.com/q.mp3", "晴天", "周杰伦/客人",
                    "https://img01.dmhmusic.com/q.jpg"}));
  ASSERT_EQ(context.Hits().size(), 1u);
  EXPECT_EQ(context.Hits()[0].songId, "T10038919283");
  EXPECT_EQ(context.Hits()[0].album, "叶惠美");
  EXPECT_EQ(context.Hits()[0].quality, "320");
  EXPECT_EQ(context.Hits()[0].note, "");

  json search = RequestsTo(server, kSearch).at(0);
  EXPECT_TRUE(search["tls"]);
  ASSERT_TRUE(search["verified"].is_object()) << search.dump();
  EXPECT_EQ(search["verified"]["word"], "晴天");
  EXPECT_EQ(search["verified"]["appid"], "16073360");
  EXPECT_EQ(search["verified"]["pageSize"], "10");
  EXPECT_EQ(search["verified"]["type"], "1");
  EXPECT_EQ(RequestHeader(search, "Referer"), "https://music.91q.com/player");
  auto links = RequestsTo(server, kTrackLink);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["verified"]["rate"], "320");
}

TEST_F(QianqianTest, AWrongSecretIsRefused) {
  LoopbackServer server(Routes(kFullLink));
  LoopbackHosts hosts(server, {{"qianqian", "secret", "not-the-secret"}});
  LookupContext context;
  EXPECT_EQ(QianqianLookup("晴天", context), EmptyResultMessage());
  EXPECT_EQ(context.Status(), LookupStatus::kRefused);
  EXPECT_EQ(context.Reason(), server.host() + ": errno 22463 签名错误");
  EXPECT_TRUE(RequestsTo(server, kTrackLink).empty());
}

TEST_F(QianqianTest, APreviewOnlyWhenThereIsNoFullAddress) {
  LoopbackServer server(Routes(
      R"({"errno":22000,"data":{"path":"","trail_audio_info":)"
      R"({"path":"https://audio.91q.com/q-trail.mp3"}}})"));
  LoopbackHosts hosts(server);
  LookupContext context;
  Fields f = SplitResultText(QianqianLookup("晴天", context));
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[1], "https://audio.91q.com/q-trail.mp3");
  EXPECT_NE(context.Reason().find("preview"), std::string::npos);
  EXPECT_EQ(context.Hits().at(0).quality, "");
}

TEST_F(QianqianTest, QualityAndListing) {
  LoopbackServer server(Routes(kFullLink));
  LoopbackHosts hosts(server);
  LookupOptions options;
  options.listCount = 2;
  options.quality = "flac";
  LookupContext context(options);
  QianqianLookup("晴天", context);
  std::vector<Hit> hits = context.Hits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].songId, "T10038919283");
  EXPECT_EQ(hits[1].songId, "T10001");
  EXPECT_EQ(hits[1].song.audioUrl, "https://audio.91q.com/b.mp3");
  EXPECT_EQ(hits[1].quality, "128");
  EXPECT_EQ(RequestsTo(server, kSearch).at(0)["verified"]["pageSize"], "10");
  for (const json& link : RequestsTo(server, kTrackLink)) {
    EXPECT_EQ(link["verified"]["rate"], "3000");
  }
}

TEST_F(QianqianTest, SignOfSortedRawPairs) {
  EXPECT_EQ(QianqianSign({{"word", "晴 天"}, {"appid", "1"}}, "s"),
            Md5Hex("appid=1&word=晴 天s"));
}

TEST_F(QianqianTest, OpenAgainUnderItsOldLabel) {
  const PlatformEntry* entry = FindPlatform(2);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->closed);
  EXPECT_EQ(entry->label, "百度音乐");
  EXPECT_EQ(entry->sourceName, "千千音乐");
  LoopbackServer server(Routes(kFullLink));
  TempDir dir;
  std::string config = WriteLoopbackConfig(dir, server);
  auto run = RunCliBinary({"search", "--platform", "2", "--json", "晴天"}, config);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  json out = json::parse(run.out);
  EXPECT_EQ(out["page"], "https://" + server.host() + "/song/T10038919283");
  EXPECT_EQ(out["audio"], "https://audio.91q.com/q.mp3");
  EXPECT_EQ(out["title"], "晴天");
  EXPECT_EQ(out["singer"], "周杰伦/客人");
  EXPECT_EQ(out["cover"], "https://img01.dmhmusic.com/q.jpg");
}

}  // namespace
}  // namespace ambertide
