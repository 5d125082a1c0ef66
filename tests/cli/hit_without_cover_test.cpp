// A hit whose cover address is empty is still a hit on the command line.
#include <gtest/gtest.h>

#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RunCliBinary;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

// Recorded: the Kugou search, the tracker and both lyrics answers. Shaped
// from the platform notes: the play data refused with err_code 30020, which
// leaves the hit without a cover.
json KugouWithoutCover() {
  auto file = [](const std::string& path, const std::string& fixture) {
    return json{{"path", path}, {"body_file", "fixtures/" + fixture}};
  };
  return json::array(
      {file("/api/v3/search/song",
            "kugou-mobilecdn-api-v3-search-song-2017-maobuyi.json"),
       {{"path", "/yy/index.php"},
        {"body", R"({"status":0,"err_code":30020,"data":[]})"}},
       file("/i/v2/", "kugou-trackercdn-i-v2-cmd26-2018.json"),
       file("/search", "kugou-lyrics-search-jiuer.json"),
       file("/download", "kugou-lyrics-download-lrc-jiuer.json")});
}

TEST(HitWithoutCoverTest, CountsAsAHitInEveryForm) {
  LoopbackServer server(KugouWithoutCover());
  TempDir dir;
  std::string config = WriteLoopbackConfig(dir, server);
  struct Case {
    std::vector<std::string> args;
    std::string expectedInOut;
  } cases[] = {
      {{"search", "--platform", "5", "--json", "x"}, R"("cover":"")"},
      {{"search", "--platform", "5", "x"}, "\n封面: \n"},
      {{"search", "--platform", "5", "--mode", "4", "x"}, ",一半 (Live),"},
      {{"search", "--platform", "9", "--json", "九儿"}, R"("cover":"")"},
  };
  for (const Case& c : cases) {
    auto run = RunCliBinary(c.args, config);
    std::string shown = c.args[2] + " " + c.args[3];
    EXPECT_EQ(run.exitCode, 0) << shown << run.err;
    EXPECT_NE(run.out.find(c.expectedInOut), std::string::npos)
        << shown << run.out;
    if (c.args[3] == "--json") {
      json report = json::parse(run.out);
      EXPECT_EQ(report["title"], "一半 (Live)") << shown;
      EXPECT_EQ(report["singer"], "薛之谦、毛不易") << shown;
      EXPECT_NE(report["page"].get<std::string>().find("#hash="),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace ambertide
