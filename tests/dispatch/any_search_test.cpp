// Which platform an any search chooses, and when. The reports are shaped.
#include "dispatch/any_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "config/settings.h"

namespace ambertide {
namespace {

SearchReport Report(int platform, bool found, bool audio) {
  SearchReport report;
  report.platform = platform;
  report.found = found;
  if (found) report.fields = {"page", audio ? "audio" : "", "t", "s", "c"};
  return report;
}

TEST(AnySearchTest, TheOrderSetting) {
  EXPECT_EQ(ParseAnyOrder("qq,netease,kugou,kuwo,migu,qianqian"),
            (std::vector<int>{0, 1, 5, 4, 8, 2}));
  EXPECT_EQ(ParseAnyOrder(" 4, 网易音乐 kuwo,,nope,lyrics,xiami"),
            (std::vector<int>{4, 1}));
  EXPECT_EQ(AnyPlatformOrder(), (std::vector<int>{0, 1, 5, 4, 8, 2}));
  // A closed platform is skipped.
  EXPECT_EQ(ParseAnyOrder("qq,1ting,netease"), (std::vector<int>{0, 1}));
}

TEST(AnySearchTest, ChoosesTheFirstInOrderWithAMediaAddress) {
  struct Offer {
    int platform;
    bool found;
    bool audio;
  };
  struct Case {
    std::vector<Offer> offers;  // in the order they answer
    int decidedAfter;           // offers needed; -1: never decided
    int winner;                 // -1: nothing found
  };
  for (const Case& c : std::vector<Case>{
           // The preferred one answers first with a media address.
           {{{0, true, true}}, 1, 0},
           // A lower one answers first: wait for the preferred one.
           {{{1, true, true}, {0, true, true}}, 2, 0},
           // The preferred one has nothing: the lower hit already in wins.
           {{{1, true, true}, {0, false, false}}, 2, 1},
           // A page without media does not win while others may.
           {{{0, true, false}, {1, true, true}}, 2, 1},
           // Nobody has media: the first that found anything.
           {{{0, false, false}, {1, true, false}, {2, true, false}}, 3, 1},
           // Nothing at all.
           {{{2, false, false}, {1, false, false}, {0, false, false}}, 3, -1},
           // Undecided while the preferred one is out.
           {{{2, true, true}, {1, true, false}}, -1, 0},
       }) {
    AnyChooser chooser({0, 1, 2});
    int decided_after = -1;
    for (size_t i = 0; i < c.offers.size(); ++i) {
      const Offer& offer = c.offers[i];
      if (chooser.Offer(offer.platform,
                        Report(offer.platform, offer.found, offer.audio)) &&
          decided_after < 0) {
        decided_after = static_cast<int>(i) + 1;
      }
    }
    EXPECT_EQ(decided_after, c.decidedAfter);
    if (decided_after < 0) continue;
    if (c.winner < 0) {
      EXPECT_FALSE(chooser.choice().found);
    } else {
      EXPECT_TRUE(chooser.choice().found);
      EXPECT_EQ(chooser.choice().platform, c.winner);
    }
  }
}

TEST(AnySearchTest, AnswersWithoutWaitingForLowerPlatforms) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto started = std::chrono::steady_clock::now();
  SearchReport choice = RunAnySearch({0, 1}, [released](int platform) {
    if (platform == 1) released.wait();  // a lower platform that hangs
    return Report(platform, true, true);
  });
  EXPECT_EQ(choice.platform, 0);
  release.set_value();
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(5));
  EXPECT_FALSE(
      RunAnySearch({}, [](int p) { return Report(p, true, true); }).found);
}

}  // namespace
}  // namespace ambertide
