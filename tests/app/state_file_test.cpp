// The core's state store and the window's own store share one file: each
// keeps the other's entries through its writes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QSettings>
#include <QString>

#include "config/state_store.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::TempDir;

TEST(StateFileTest, TheWindowsStoreAndTheCoreKeepEachOthersEntries) {
  TempDir dir;
  // QSettings takes its user directory from XDG_CONFIG_HOME on Unix, which keeps the test inside
  // the temporary directory and away from the real settings of whoever runs it.
  unsetenv("AMBERTIDE_STATE");
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  {
    QSettings window(QSettings::IniFormat, QSettings::UserScope,
                     QStringLiteral("ambertide"), QStringLiteral("window"));
    ASSERT_EQ(window.fileName().toStdString(), ResolveStatePath());
    window.setValue(QStringLiteral("skin"), QStringLiteral("默认"));
    window.sync();
  }
  // The window's store has been synced and closed by now, so the core writes into a file that
  // already holds skin. The lambda supplies the value because there is no ntes_nuid yet.
  EXPECT_EQ(StateValueOrCreate("netease", "ntes_nuid",
                               [] { return std::string("0a1b2c"); }),
            "0a1b2c");
  {
    QSettings window(QSettings::IniFormat, QSettings::UserScope,
                     QStringLiteral("ambertide"), QStringLiteral("window"));
    EXPECT_EQ(window.value(QStringLiteral("skin")).toString(),
              QStringLiteral("默认"));
    // QSettings splits a key at the slash into section and name, so this reads ntes_nuid in
    // [netease], the entry the core wrote.
    EXPECT_EQ(window.value(QStringLiteral("netease/ntes_nuid")).toString(),
              QStringLiteral("0a1b2c"));
    window.setValue(QStringLiteral("aero"), true);
    window.sync();
  }
  EXPECT_EQ(ReadState("netease", "ntes_nuid"), "0a1b2c");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace ambertide
