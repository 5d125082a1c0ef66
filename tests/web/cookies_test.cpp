/*
 * Pins how two cookie texts are merged, deduplicated and read for a name. New items come first,
 * followed by the old ones whose names they do not repeat.
 */
#include "web/cookies.h"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

// The value deleted removes a cookie: a=0 merged with a=deleted loses both items, and y=3 remains
// with its leading blank.
TEST(CookiesTest, MergeCookies) {
  struct Case {
    std::string oldCookies, newCookies, expected;
  } cases[] = {
      // Items keep their leading blank, hence two blanks before b.
      {"x=1; a=0", "a=1; b=2", "a=1;  b=2; x=1"},
      {"a=0; y=3", "a=deleted", " y=3"},
      {"x=1; a=0", "", "x=1;  a=0"},
      {"", "a=1; b=2", "a=1;  b=2"},
      {"a=1; a=1", "a=1; a=1", "a=1;  a=1"},
      {" x=1 ", " x=2 ", "x=2"},
      {"a=1", "b=2; b=2", "b=2;  b=2; a=1"},
  };
  for (const Case& c : cases) {
    // Copies, because the merge also writes its result into the first argument, which is checked
    // below.
    std::string old_cookies = c.oldCookies, new_cookies = c.newCookies;
    EXPECT_EQ(MergeCookies(old_cookies, new_cookies), c.expected)
        << c.oldCookies << " + " << c.newCookies;
    EXPECT_EQ(old_cookies, c.expected);
  }
}

TEST(CookiesTest, TwoIdenticalItemsBecomeOne) {
  EXPECT_EQ(DeduplicateItems("a=1; b=2; a=1", "; "), "a=1; b=2");
  std::string old_cookies = "b=2";
  std::string new_cookies = "a=1;a=1";
  EXPECT_EQ(MergeCookies(old_cookies, new_cookies), "a=1; b=2");
}

TEST(CookiesTest, CookieName) {
  EXPECT_EQ(CookieName(" a = 1"), "a");
  EXPECT_EQ(CookieName("novalue"), "");
  EXPECT_EQ(CookieName("k=v=w"), "k");
}

}  // namespace
}  // namespace ambertide
