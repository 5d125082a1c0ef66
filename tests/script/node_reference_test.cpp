// Compares JsonDocument with the same expressions evaluated by node over
// every recorded answer that parses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "script/json_document.h"
#include "support/fixtures.h"

namespace ambertide {
namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"),
                                             pclose);
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe.get())) > 0) {
    out.append(buffer, n);
  }
  return out;
}

TEST(NodeReferenceTest, AgreesWithARealEngineOnEveryRecordedAnswer) {
  if (RunCommand("command -v node").empty())
    GTEST_SKIP() << "node is not installed";
  std::string dir = std::string(AMBERTIDE_TEST_DIR) + "/fixtures";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name == "README.md") continue;
    JsonDocument doc;
    if (!doc.Parse(testing::ReadFixture(name))) continue;
    std::string lines =
        RunCommand("node " + std::string(AMBERTIDE_TEST_DIR) +
                   "/script/node_reference.js '" + entry.path().string() + "'");
    ASSERT_FALSE(lines.empty()) << name;
    size_t start = 0;
    while (start < lines.size()) {
      size_t end = lines.find('\n', start);
      auto row = nlohmann::json::parse(lines.substr(start, end - start));
      start = end == std::string::npos ? lines.size() : end + 1;
      std::string path = row["path"];
      SCOPED_TRACE(name + " " + path);
      EXPECT_EQ(doc.GetText(path), row["text"].get<std::string>());
      EXPECT_EQ(doc.GetText(path, true), row["json"].get<std::string>());
      EXPECT_EQ(doc.TypeOf(path), row["type"].get<int>());
      EXPECT_EQ(doc.MemberCount(path), row["count"].get<int>());
      EXPECT_EQ(doc.HasMember(path), row["has"].get<bool>());
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace ambertide
