#include "config/state_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::TempDir;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() + "/sub/window.ini";
    setenv("AMBERTIDE_STATE", path_.c_str(), 1);
  }
  void TearDown() override { unsetenv("AMBERTIDE_STATE"); }
  TempDir dir_;
  std::string path_;
};

TEST_F(StateStoreTest, MadeOnceAndTheWindowsOwnLinesStay) {
  EXPECT_EQ(ReadState("netease", "browser_cookies"), "");
  int made = 0;
  auto make = [&made] {
    ++made;
    return std::string("a=1; b=2");
  };
  EXPECT_EQ(StateValueOrCreate("netease", "browser_cookies", make), "a=1; b=2");
  EXPECT_EQ(StateValueOrCreate("netease", "browser_cookies", make), "a=1; b=2");
  EXPECT_EQ(made, 1);

  // The window's own store wrote its section meanwhile.
  std::string window = "[General]\nskin=\\x9ed8\\x8ba4\naero=true\n\n" +
                       ReadAll(path_);
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << window;
  EXPECT_EQ(StateValueOrCreate("netease", "other", [] { return "x"; }), "x");
  EXPECT_EQ(StateValueOrCreate("general2", "k", [] { return "y"; }), "y");
  std::string after = ReadAll(path_);
  EXPECT_EQ(after.rfind("[General]\nskin=\\x9ed8\\x8ba4\naero=true\n", 0), 0u)
      << after;
  EXPECT_EQ(ReadState("netease", "browser_cookies"), "a=1; b=2");
  EXPECT_EQ(ReadState("netease", "other"), "x");
  EXPECT_EQ(ReadState("General", "aero"), "true");
  EXPECT_EQ(ReadState("general2", "k"), "y");
}

TEST_F(StateStoreTest, RacingThreadsAllGetTheFirstValue) {
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&got, i] {
      got[i] = StateValueOrCreate("s", "k", [i] { return std::to_string(i); });
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& value : got) EXPECT_EQ(value, got[0]);
}

TEST_F(StateStoreTest, AnUnwritablePlaceStillGivesAValue) {
  setenv("AMBERTIDE_STATE", "/proc/ambertide/window.ini", 1);
  EXPECT_EQ(StateValueOrCreate("s", "k", [] { return "v"; }), "v");
  EXPECT_EQ(ReadState("s", "k"), "");
}

}  // namespace
}  // namespace ambertide
