// The command parser, the event reader, the codes and the signature. The
// events are shaped from the OneBot v11 notes (string and segment-array
// messages, meta events, action answers).
#include "serve/onebot.h"

#include <gtest/gtest.h>

#include "serve/search_cache.h"

namespace ambertide {
namespace {

TEST(OneBotTest, SongRequests) {
  struct Case {
    const char* text;
    bool request;
    int platform;
    const char* keyword;
    int rank;
  };
  for (const Case& c : {
           Case{"点歌 晴天", true, -1, "晴天", 1},
           Case{"点歌晴天", true, -1, "晴天", 1},
           Case{"  点歌　晴天  ", true, -1, "晴天", 1},
           Case{"点歌 网易 晴天", true, 1, "晴天", 1},
           Case{"点歌 网易音乐 晴天", true, 1, "晴天", 1},
           Case{"点歌 QQ 晴天", true, 0, "晴天", 1},
           Case{"点歌 kuwo 晴天 2", true, 4, "晴天", 2},
           Case{"点歌 晴天 2", true, -1, "晴天", 2},
           Case{"点歌 周杰伦 晴天", true, -1, "周杰伦 晴天", 1},
           Case{"点歌 1989", true, -1, "1989", 1},
           Case{"点歌 晴天 31", true, -1, "晴天 31", 1},
           Case{"点歌 网易", true, -1, "网易", 1},
           Case{"点歌 虾米 晴天", true, -1, "虾米 晴天", 1},
           Case{"[CQ:at,qq=10001] 点歌 晴天", true, -1, "晴天", 1},
           Case{"[CQ:at,qq=10001]点歌 a&#91;b&#93;", true, -1, "a[b]", 1},
           Case{"点歌 晴[CQ:face,id=1]天 [CQ:image,file=a.jpg]", true, -1,
                "晴天", 1},
           Case{"点歌 [CQ:face,id=1]", false, 0, "", 0},
           Case{"[CQ:at,qq=42] 点歌 晴天", false, 0, "", 0},
           Case{"[CQ:at,qq=10001", false, 0, "", 0},
           Case{"点歌", false, 0, "", 0},
           Case{"点歌   ", false, 0, "", 0},
           Case{"晴天 点歌", false, 0, "", 0},
           Case{"", false, 0, "", 0},
       }) {
    std::optional<SongRequest> request =
        ParseSongRequest(c.text, "点歌", 10001);
    ASSERT_EQ(request.has_value(), c.request) << c.text;
    if (!request) continue;
    EXPECT_EQ(request->platform, c.platform) << c.text;
    EXPECT_EQ(request->keyword, c.keyword) << c.text;
    EXPECT_EQ(request->rank, c.rank) << c.text;
  }
  EXPECT_TRUE(ParseSongRequest("[CQ:at,qq=7] 点歌 x", "点歌", 0));
  EXPECT_FALSE(ParseSongRequest("点歌 x", "", 0));
  EXPECT_TRUE(ParseSongRequest("!song x", "!song", 0));
}

TEST(OneBotTest, Events) {
  OneBotEvent text = ReadOneBotEvent(
      R"({"post_type":"message","message_type":"group","self_id":"10001",)"
      R"("group_id":123,"user_id":456,"message":"点歌 晴天"})");
  EXPECT_EQ(text.kind, OneBotEvent::kMessage);
  EXPECT_EQ(text.selfId, 10001);
  EXPECT_EQ(text.groupId, 123);
  EXPECT_EQ(text.userId, 456);
  EXPECT_EQ(text.text, "点歌 晴天");

  OneBotEvent segments = ReadOneBotEvent(
      R"({"post_type":"message","message_type":"private","user_id":1,)"
      R"("message":[{"type":"at","data":{"qq":"9"}},)"
      R"({"type":"text","data":{"text":" 点歌 a[1]"}},{"type":"face"}]})");
  EXPECT_EQ(segments.kind, OneBotEvent::kMessage);
  EXPECT_EQ(segments.text, "[CQ:at,qq=9] 点歌 a&#91;1&#93;[CQ:face]");

  struct Case {
    const char* body;
    OneBotEvent::Kind kind;
  };
  for (const Case& c : {
           Case{R"({"post_type":"meta_event","meta_event_type":"heartbeat"})",
                OneBotEvent::kMeta},
           Case{R"({"post_type":"notice","notice_type":"group_increase"})",
                OneBotEvent::kOther},
           Case{R"({"post_type":"message","message_type":"guild"})",
                OneBotEvent::kOther},
           Case{R"({"status":"ok","retcode":0,"echo":"e1"})",
                OneBotEvent::kResponse},
           Case{"[1,2]", OneBotEvent::kInvalid},
           Case{"{", OneBotEvent::kInvalid},
           Case{"", OneBotEvent::kInvalid},
       }) {
    EXPECT_EQ(ReadOneBotEvent(c.body).kind, c.kind) << c.body;
  }
  EXPECT_EQ(ReadOneBotEvent(R"({"retcode":100,"echo":"e2"})").retcode, 100);
  EXPECT_EQ(ReadOneBotEvent(R"({"post_type":"message","message_type":"group",)"
                            R"("user_id":"99999999999999999999999"})")
                .userId,
            0);
}

TEST(OneBotTest, MusicCodes) {
  SongInfo song{"https://p/?a=1,b=[2]", "http://a/x.mp3", "晴天 & 雨", "周杰伦",
                "http://c/y.jpg"};
  EXPECT_EQ(MusicCode(0, "97773", song), "[CQ:music,type=qq,id=97773]");
  EXPECT_EQ(MusicCode(1, "186016", song), "[CQ:music,type=163,id=186016]");
  // No id code for Kuwo, and none for an id that is not a number.
  std::string custom =
      "[CQ:music,type=custom,url=https://p/?a=1&#44;b=&#91;2&#93;,audio=http://"
      "a/x.mp3,title=晴天 &amp; 雨,content=周杰伦,image=http://c/y.jpg]";
  EXPECT_EQ(MusicCode(4, "228908", song), custom);
  EXPECT_EQ(MusicCode(0, "003OUlho2HcRHC", song), custom);
  EXPECT_EQ(NotFoundText("晴天"), "没有找到：晴天");

  SearchReport none;
  EXPECT_EQ(MusicCode(none), "");
}

TEST(OneBotTest, SignatureAndSecrets) {
  // HMAC-SHA1("key", "The quick brown fox jumps over the lazy dog").
  const char* body = "The quick brown fox jumps over the lazy dog";
  const char* mac = "sha1=de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9";
  EXPECT_TRUE(SignatureMatches("key", body, mac));
  EXPECT_TRUE(SignatureMatches(
      "key", body, "sha1=DE7C9B85B8B78AA6BC8A7A36F70A90701C9DB4D9"));
  EXPECT_FALSE(SignatureMatches("key", std::string(body) + ".", mac));
  EXPECT_FALSE(SignatureMatches("other", body, mac));
  EXPECT_FALSE(SignatureMatches("key", body, ""));
  EXPECT_FALSE(SignatureMatches("key", body,
                                "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9"));
  EXPECT_TRUE(SecretsEqual("abc", "abc"));
  EXPECT_FALSE(SecretsEqual("abc", "abd"));
  EXPECT_FALSE(SecretsEqual("abc", "abcd"));
}

TEST(SearchCacheTest, ReportsSurviveTheSharedCacheForm) {
  SearchReport report;
  report.platform = 1;
  report.found = true;
  report.fields = {"p", "a,b", "t", "s", "c"};
  report.lookup.status = LookupStatus::kHit;
  Hit hit;
  hit.song = {"p", "a", "t", "s", "c"};
  hit.songId = "42";
  report.lookup.hits.push_back(hit);
  std::optional<SearchReport> back = ReportFromText(ReportToText(report));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fields, report.fields);
  EXPECT_EQ(back->lookup.status, LookupStatus::kHit);
  ASSERT_EQ(back->lookup.hits.size(), 1u);
  EXPECT_EQ(back->lookup.hits[0].songId, "42");
  EXPECT_FALSE(ReportFromText("{}"));
  EXPECT_FALSE(ReportFromText("garbage"));
  EXPECT_FALSE(ReportFromText(R"({"platform":"x"})"));
}

}  // namespace
}  // namespace ambertide
