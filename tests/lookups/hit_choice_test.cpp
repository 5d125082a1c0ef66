#include "lookups/hit_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"

namespace ambertide {
namespace {

TEST(HitChoiceTest, SideTracksAreMarkedUnlessTheKeywordAsksForThem) {
  struct Case {
    const char* title;
    const char* keyword;
    bool side;
  };
  const Case cases[] = {
      {"晴天 (KTV版伴奏)", "晴天", true},
      {"晴天 (KTV版伴奏)", "晴天 伴奏", false},
      {"新歌前奏 + 晴天 (片段)", "晴天", true},
      {"晴天 (纯音乐)", "晴天", true},
      {"晴天 手机铃声", "晴天", true},
      {"晴天", "晴天", false},
      {"志明与春娇+晴天 (2013小巨蛋演唱会第三场)", "晴天", false},
      {"", "晴天", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSideTrack(c.title, c.keyword), c.side) << c.title;
  }
}

TEST(HitChoiceTest, TheFirstItemThatIsNoSideTrackWins) {
  LookupContext context;
  // The titles of the recorded 2026 Kuwo answer for 晴天, in order.
  std::vector<std::string> kuwo = {"晴天 (KTV版伴奏)",
                                   "志明与春娇+晴天 (2013小巨蛋演唱会第三场)",
                                   "新歌前奏 + 晴天 (片段)"};
  EXPECT_EQ(ChooseHitIndex(kuwo, "晴天", context), 1u);
  EXPECT_EQ(ChooseHitIndex(kuwo, "晴天 伴奏", context), 0u);
  // Every item a side track: the first stays the hit.
  EXPECT_EQ(ChooseHitIndex({"a 伴奏", "b 伴奏"}, "x", context), 0u);
  EXPECT_EQ(ChooseHitIndex({}, "x", context), 0u);
  // A platform's own flag counts as a mark.
  EXPECT_EQ(ChooseHitIndex({"a", "b"}, "x", context, {true, false}), 1u);

  LookupOptions off;
  off.skipAccompaniment = false;
  LookupContext plain(off);
  EXPECT_EQ(ChooseHitIndex(kuwo, "晴天", plain), 0u);
}

TEST(HitChoiceTest, TheSettingTurnsSkippingOff) {
  Settings settings;
  settings.Set("search", "skip_accompaniment", "false");
  SetCurrentSettings(settings);
  LookupContext context;
  EXPECT_EQ(ChooseHitIndex({"晴天 伴奏", "晴天"}, "晴天", context), 0u);
  SetCurrentSettings(Settings());
}

TEST(HitChoiceTest, ListsPutTheChosenHitFirst) {
  LookupOptions single;
  EXPECT_EQ(ListedItems(5, 2, single), (std::vector<size_t>{2}));
  LookupOptions three;
  three.listCount = 3;
  EXPECT_EQ(ListedItems(5, 2, three), (std::vector<size_t>{2, 0, 1}));
  EXPECT_EQ(ListedItems(2, 0, three), (std::vector<size_t>{0, 1}));
  EXPECT_TRUE(ListedItems(0, 0, three).empty());
  EXPECT_EQ(SearchItemCount(single), 10);
  LookupOptions many;
  many.listCount = 30;
  EXPECT_EQ(SearchItemCount(many), 30);
}

}  // namespace
}  // namespace ambertide
