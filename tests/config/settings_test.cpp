#include "config/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::TempDir;

TEST(SettingsTest, DefaultsWithoutAFile) {
  Settings settings;
  std::string error;
  EXPECT_TRUE(settings.LoadFile("/nonexistent/ambertide.ini", &error));
  EXPECT_EQ(settings.Get("hosts", "qq_api"), "c.y.qq.com");
  EXPECT_EQ(settings.Get("hosts", "qq_page"), "i.y.qq.com");
  EXPECT_EQ(settings.Get("hosts", "version_primary"), "");
  EXPECT_EQ(settings.Get("nowhere", "nothing"), "");
}

TEST(SettingsTest, FileOverridesAndABadLineIsReported) {
  TempDir dir;
  std::string path = dir.Write("a.ini",
                               "[hosts]\n"
                               "qq_api = 127.0.0.1:8443\n"
                               "unknown_key = ignored\n"
                               "this line is broken\n"
                               "[tls]\n"
                               "ca_bundle = /tmp/ca.pem\n");
  Settings settings;
  std::string error;
  EXPECT_FALSE(settings.LoadFile(path, &error));
  EXPECT_EQ(error.find(path + ":4:"), 0u) << error;
  EXPECT_EQ(settings.Get("hosts", "qq_api"), "127.0.0.1:8443");
  EXPECT_EQ(settings.Get("tls", "ca_bundle"), "/tmp/ca.pem");
  EXPECT_EQ(settings.Get("hosts", "qq_stream"), "dl.stream.qqmusic.qq.com");
}

TEST(SettingsTest, LinesOfAnyLengthLoadWhole) {
  // A login cookie is often longer than a line buffer; its tail once became
  // a key of its own.
  std::string cookie = "MUSIC_U=" + std::string(70000, 'a') + "=tail; x=1";
  std::string comment(5000, '#');
  TempDir dir;
  std::string path = dir.Write(
      "long.ini", "\xEF\xBB\xBF[cookies]\r\nnetease = " + cookie + "\r\n" +
                      comment + "\n[hosts]\nqq_api = 127.0.0.1:1\n");
  Settings settings;
  std::string error;
  EXPECT_TRUE(settings.LoadFile(path, &error)) << error;
  EXPECT_EQ(settings.Get("cookies", "netease"), cookie);
  EXPECT_EQ(settings.Get("hosts", "qq_api"), "127.0.0.1:1");
  EXPECT_EQ(settings.Get("cookies", std::string(70000, 'a')), "");

  std::string broken = dir.Write("broken.ini", "[a]\n" +
                                                   std::string(300, 'x') +
                                                   "\nk = v\n");
  Settings second;
  EXPECT_FALSE(second.LoadFile(broken, &error));
  EXPECT_EQ(error.find(broken + ":2:"), 0u) << error;
  EXPECT_EQ(second.Get("a", "k"), "v");
}

TEST(SettingsTest, ASemicolonStartsACommentOnlyAfterWhiteSpace) {
  struct Case {
    std::string line, value;
  } cases[] = {
      {"password = p@ss;word", "p@ss;word"},
      {"password = p@ss ;word", "p@ss"},
      {"password = p@ss\t; comment", "p@ss"},
      {"password = ; nothing", ""},
      {"password =;x", ";x"},
      {"password = a=b:c", "a=b:c"},
      {"password: colon", "colon"},
      {"  password = indented  ", "indented"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.Write("c.ini", "[network]\n" + c.line + "\n");
    Settings settings;
    std::string error;
    EXPECT_TRUE(settings.LoadFile(path, &error)) << c.line << error;
    EXPECT_EQ(settings.Get("network", "password"), c.value) << c.line;
  }
}

TEST(SettingsTest, ConfigPathPrecedence) {
  setenv("AMBERTIDE_CONFIG", "/env/a.ini", 1);
  EXPECT_EQ(ResolveConfigPath("/cli/b.ini"), "/cli/b.ini");
  EXPECT_EQ(ResolveConfigPath(""), "/env/a.ini");
  unsetenv("AMBERTIDE_CONFIG");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(ResolveConfigPath(""), "/xdg/ambertide/ambertide.ini");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(ResolveConfigPath(""), "/home/u/.config/ambertide/ambertide.ini");
}

}  // namespace
}  // namespace ambertide
