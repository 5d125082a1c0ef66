// Ximalaya's encrypted play address: the loopback server encrypts it with
// the service's key as the real one does, the lookup decrypts it. Every
// answer here is shaped from the platform notes.
#include <gtest/gtest.h>

#include "lookups/lookup_context.h"
#include "lookups/result_text.h"
#include "lookups/ximalaya.h"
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

constexpr char kKey[] = "aaad3e4fd540b0f79dca95606e72bf93";
constexpr char kSearch[] =
    R"({"ret":200,"data":{"track":{"docs":[)"
    R"x({"id":1,"title":"晚安 (片段)","nickname":"主播"},)x"
    R"({"id":456789,"title":"晚安故事","nickname":"主播","albumTitle":"睡前",)"
    R"("coverPath":"storages/a1/cover.jpg"}]}}})";

// The base information of `trackId`, its addresses encrypted by the server
// with `key`; only the user's cookie gets it.
json BaseInfoRoute(const std::string& trackId, const std::string& cookie,
                   const std::string& key,
                   const std::vector<std::string>& urls) {
  std::string list;
  for (const std::string& url : urls) {
    list += std::string(list.empty() ? "" : ",") +
            R"({"type":"M4A_64","url":"{{ENC:)" + url + R"(}}"})";
  }
  return {{"query_contains", "trackId=" + trackId + "&"},
          {"header", {"Cookie", cookie}},
          {"body", R"({"ret":0,"trackInfo":{"playUrlList":[)" + list + "]}}"},
          {"check", {{"kind", "aes_ecb_urls"}, {"key", key}}}};
}

TEST(XimalayaTest, DecryptsTheAddressTheServerEncrypted) {
  const std::string cookie = "1&_token=T0K3N";
  // 48 bytes: a whole padding block follows the address.
  const std::string address = "https://aod.xmcdn.com/storages/abcde/full-48.m4a";
  LoopbackServer server(json::array(
      {BodyRoute("/revision/search/main", kSearch),
       BaseInfoRoute("456789", cookie, kKey, {address})}));
  LoopbackHosts hosts(server, {{"cookies", "ximalaya", cookie}});
  LookupContext context;
  std::vector<std::string> f =
      SplitResultText(XimalayaLookup("晚安", context));
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[1], address);
  EXPECT_EQ(f[2], "晚安故事");  // the fragment is passed over
  Hit hit = context.Hits().at(0);
  EXPECT_EQ(hit.songId, "456789");
  EXPECT_EQ(hit.album, "睡前");
  EXPECT_EQ(hit.quality, "M4A_64");
  json info = server.Requests().back();
  EXPECT_TRUE(info["tls"].get<bool>());
  std::string path = info["path"];
  EXPECT_EQ(path.rfind("/mobile-playpage/track/v3/baseInfo/", 0), 0u);
  EXPECT_EQ(info["query"],
            "device=web&trackId=456789&trackQualityLevel=2");
  EXPECT_TRUE(RequestsTo(server, "/revision/play/v1/audio").empty());
  EXPECT_EQ(RequestHeader(RequestsTo(server, "/revision/search/main").at(0),
                          "Cookie"),
            cookie);
}

TEST(XimalayaTest, TheKeyIsASettingAndAWrongKeyGivesNoAddress) {
  const std::string cookie = "1&_token=T0K3N";
  const std::string other = "00112233445566778899aabbccddeeff";
  LoopbackServer server(json::array(
      {BodyRoute("/revision/search/main", kSearch),
       BaseInfoRoute("456789", cookie, other, {"https://aod.xmcdn.com/k.m4a"}),
       BodyRoute("/revision/play/v1/audio", R"({"ret":200,"data":{}})")}));
  {
    LoopbackHosts hosts(server, {{"cookies", "ximalaya", cookie},
                                 {"ximalaya", "play_key", other}});
    LookupContext context;
    XimalayaLookup("晚安", context);
    EXPECT_EQ(context.Hits().at(0).song.audioUrl, "https://aod.xmcdn.com/k.m4a");
  }
  LoopbackHosts hosts(server, {{"cookies", "ximalaya", cookie}});
  LookupContext context;
  XimalayaLookup("晚安", context);
  Hit hit = context.Hits().at(0);
  EXPECT_EQ(hit.song.audioUrl, "");
  EXPECT_FALSE(hit.note.empty());
}

TEST(XimalayaTest, UndecryptableTextGivesNothing) {
  for (const char* bad : {"", "!!!!", "abc", "AAAAAAAAAAAAAAAAAAAAAA",
                          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}) {
    EXPECT_EQ(DecryptXimalayaAddress(bad, kKey), "") << bad;
  }
  EXPECT_EQ(DecryptXimalayaAddress("AAAAAAAAAAAAAAAAAAAAAA", "short"), "");
}

}  // namespace
}  // namespace ambertide
