#include "dispatch/search_dispatch.h"

#include <gtest/gtest.h>

#include <map>

#include "sharecode/process_values.h"

namespace ambertide {
namespace {

// Records every call in order, as "target=value".
class FakeView : public SearchView {
 public:
  int platform = 0;
  std::string keyword = "晚安喵";
  std::vector<std::string> calls;
  std::vector<TimedMessage> boxes;
  int window_token = 0;

  int SelectedPlatform() const override { return platform; }
  std::string Keyword() const override { return keyword; }
  void SetBrowserAddress(const std::string& v) override {
    Record("browser", v);
  }
  void SetDownloadLink(const std::string& v) override { Record("link", v); }
  void SetTitle(const std::string& v) override { Record("title", v); }
  void SetSinger(const std::string& v) override { Record("singer", v); }
  void ShowCover(const std::string& v) override { Record("cover", v); }
  int ShowMessageBox(const TimedMessage& m) override {
    boxes.push_back(m);
    Record("notice", m.text);
    return 1;
  }
  void* TopLevelWindow() const override {
    return const_cast<int*>(&window_token);
  }

 private:
  void Record(const std::string& target, const std::string& value) {
    calls.push_back(target + "=" + value);
  }
};

// Answers per platform; a platform not listed finds nothing.
LookupRunner Answers(std::map<int, std::string> answers,
                     std::vector<std::string>* asked = nullptr) {
  return [answers, asked](int platform, std::string_view keyword) {
    if (asked)
      asked->push_back(std::to_string(platform) + ":" + std::string(keyword));
    auto it = answers.find(platform);
    if (it != answers.end()) return it->second;
    return platform == 9 ? std::string() : EmptyResultMessage();
  };
}

using Calls = std::vector<std::string>;

TEST(SearchDispatchTest, WritesFieldsInOrderAndUnescapesThem) {
  FakeView view;
  std::vector<std::string> asked;
  SearchDispatch(
      view, Answers({{0, "p&#38;1,a&#91;x&#93;,A&#44; B,&amp;lt;s,c,extra"}},
                    &asked));
  EXPECT_EQ(asked, (std::vector<std::string>{"0:晚安喵"}));
  EXPECT_EQ(view.calls, (Calls{"browser=p&1", "link=a[x]", "title=A, B",
                               "singer=<s", "cover=c"}));
}

TEST(SearchDispatchTest, ShortAnswersBringTheNoticeAndChangeNothing) {
  for (std::string answer :
       {std::string(",,,,"), std::string(",a,,s,"), std::string("p,,,s,"),
        std::string("p,a,t,s"), std::string(""), EmptyResultMessage()}) {
    FakeView view;
    SearchDispatch(view, Answers({{0, answer}}));
    EXPECT_EQ(view.calls, (Calls{"notice=结果为空，请换个搜索词"})) << answer;
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].title, "友情提醒");
    EXPECT_EQ(view.boxes[0].style, 0);
    EXPECT_EQ(view.boxes[0].timeoutMs, 5000);
    EXPECT_EQ(view.boxes[0].owner, view.TopLevelWindow());
  }
}

TEST(SearchDispatchTest, AHitWithoutACoverIsShown) {
  struct Case {
    int platform;
    std::string answer;
    Calls expected;
  } cases[] = {
      {0,
       "p,a,t,s,",
       {"browser=p", "link=a", "title=t", "singer=s", "cover="}},
      {0, ",a,t,,", {"browser=", "link=a", "title=t", "singer=", "cover="}},
      {13,
       "c,t,s,v,",
       {"browser=", "title=t", "singer=s", "link=v", "cover=c"}},
  };
  for (const Case& c : cases) {
    FakeView view;
    view.platform = c.platform;
    SearchDispatch(view, Answers({{c.platform, c.answer}}));
    EXPECT_EQ(view.calls, c.expected) << c.answer;
  }
  // The lyrics flow takes the Kugou fields of such a hit as well.
  FakeView lyrics;
  lyrics.platform = 9;
  SearchDispatch(lyrics, Answers({{9, ""}, {5, "kp,ka,kt,ks,"}}));
  EXPECT_EQ(lyrics.calls, (Calls{"notice=结果为空，请换个搜索词", "browser=kp",
                                 "title=kt", "singer=ks", "cover="}));
}

TEST(SearchDispatchTest, EmptyKeywordIsStillLookedUpAndNoSelectionDoesNothing) {
  FakeView view;
  view.keyword = "";
  std::vector<std::string> asked;
  SearchDispatch(view, Answers({}, &asked));
  EXPECT_EQ(asked, (std::vector<std::string>{"0:"}));
  FakeView none;
  none.platform = -1;
  asked.clear();
  SearchDispatch(none, Answers({}, &asked));
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(none.calls.empty());
}

TEST(SearchDispatchTest, VideoOrder) {
  FakeView view;
  view.platform = 13;
  SearchDispatch(view, Answers({{13, "cover,title,singer,video,page"}}));
  EXPECT_EQ(view.calls, (Calls{"browser=page", "title=title", "singer=singer",
                               "link=video", "cover=cover"}));
}

TEST(SearchDispatchTest, LyricsThenTheKugouHit) {
  struct Case {
    std::string lyrics, kugou;
    Calls expected;
  } cases[] = {
      {"[00:01]&#38;la",
       "kp,ka,kt,ks,kc",
       {"link=[00:01]&#38;la", "browser=kp", "title=kt", "singer=ks",
        "cover=kc"}},
      {"",
       "kp,ka,kt,ks,kc",
       {"notice=结果为空，请换个搜索词", "browser=kp", "title=kt", "singer=ks",
        "cover=kc"}},
      {"[00:01]la", "结果为空，请换个搜索词", {"link=[00:01]la"}},
  };
  for (const Case& c : cases) {
    FakeView view;
    view.platform = 9;
    std::vector<std::string> asked;
    SearchDispatch(view, Answers({{9, c.lyrics}, {5, c.kugou}}, &asked));
    EXPECT_EQ(view.calls, c.expected) << c.lyrics;
    EXPECT_EQ(asked, (std::vector<std::string>{"9:晚安喵", "5:晚安喵"}));
  }
}

// A lookup that ended as `status` with `reason` about `host`.
LookupOutcome Ended(LookupStatus status, std::string text = "",
                    std::string reason = "", std::string host = "") {
  LookupOutcome outcome;
  outcome.text = text.empty() && status != LookupStatus::kHit
                     ? EmptyResultMessage()
                     : text;
  outcome.status = status;
  outcome.reason = reason;
  outcome.reasonHost = host;
  return outcome;
}

TEST(SearchDispatchTest, TheNoticeSaysWhyNothingWasFound) {
  struct Case {
    int platform;
    LookupOutcome lookup;
    std::string notice;
    LookupStatus status;
  } cases[] = {
      {0, Ended(LookupStatus::kNoHit), "结果为空，请换个搜索词",
       LookupStatus::kNoHit},
      {0,
       Ended(LookupStatus::kUnreachable, "", "c.y.qq.com: 711 发送请求失败!",
             "c.y.qq.com"),
       "无法连接QQ音乐（c.y.qq.com），请检查网络", LookupStatus::kUnreachable},
      {1,
       Ended(LookupStatus::kRefused, "", "music.163.com: HTTP 405",
             "music.163.com"),
       "网易音乐拒绝了请求（music.163.com: HTTP 405）", LookupStatus::kRefused},
      {3, Ended(LookupStatus::kClosed), "结果为空，请换个搜索词",
       LookupStatus::kClosed},
      // A hit the result text cannot carry is no hit for the window.
      {4, Ended(LookupStatus::kHit, "p,a,t"), "结果为空，请换个搜索词",
       LookupStatus::kNoHit},
  };
  for (const Case& c : cases) {
    SearchOutcome outcome = RunSearch(
        c.platform, "x",
        ReportingRunner([&c](int, std::string_view) { return c.lookup; }));
    ASSERT_EQ(outcome.steps.size(), 1u) << c.notice;
    EXPECT_EQ(outcome.steps[0].target, DisplayStep::kNotice);
    EXPECT_EQ(outcome.steps[0].value, c.notice);
    EXPECT_EQ(outcome.status, c.status) << c.notice;
    EXPECT_FALSE(outcome.found);
  }
}

TEST(SearchDispatchTest, LyricsThatCouldNotBeReachedWithTheKugouHit) {
  SearchOutcome outcome = RunSearch(
      9, "x", ReportingRunner([](int platform, std::string_view) {
        if (platform != 9) return Ended(LookupStatus::kHit, "p,a,t,s,c");
        // The lyrics lookup's text for none is "".
        LookupOutcome lyrics =
            Ended(LookupStatus::kUnreachable, "",
                  "lyrics.kugou.com: 712 服务器未响应!", "lyrics.kugou.com");
        lyrics.text.clear();
        return lyrics;
      }));
  ASSERT_FALSE(outcome.steps.empty());
  EXPECT_EQ(outcome.steps[0].value,
            "无法连接歌词（lyrics.kugou.com），请检查网络");
  EXPECT_TRUE(outcome.found);
  EXPECT_EQ(outcome.status, LookupStatus::kHit);
}

TEST(SearchDispatchTest, TimedMessageDefaultsAndAnswer) {
  FakeView view;
  int owner = 0;
  EXPECT_EQ(ShowTimedMessage(view, "hi", 4, "T", &owner, 100), 0);
  EXPECT_EQ(view.boxes[0].title, "T");
  EXPECT_EQ(view.boxes[0].owner, &owner);
  EXPECT_EQ(view.boxes[0].timeoutMs, 100);
}

}  // namespace
}  // namespace ambertide
