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
