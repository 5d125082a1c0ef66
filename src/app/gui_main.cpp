#include <QApplication>
#include <QIcon>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "dispatch/versions.h"
#include "lookups/lookup_support.h"

namespace {

constexpr char kHelp[] =
    "Usage: ambertide [--config FILE]\n"
    "\n"
    "Opens the Ambertide window: pick a platform, type a keyword, get the\n"
    "first hit's page, media address, title, singer and cover.\n"
    "\n"
    "  --config FILE   settings file (default: $AMBERTIDE_CONFIG, else\n"
    "                  $XDG_CONFIG_HOME/ambertide/ambertide.ini)\n"
    "  -h, --help      this text\n"
    "  --version       the versions of the program and its libraries\n";

// QApplication keeps a reference to argc.
int RunWindow(int& argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ambertide"));
  QApplication::setDesktopFileName(QStringLiteral("ambertide"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ambertide")));
  ambertide::MainWindow::Hooks hooks;
  QStringList args = QApplication::arguments();
  int config = static_cast<int>(args.indexOf(QStringLiteral("--config")));
  if (config > 0 && config + 1 < args.size())
    hooks.configFile = args.at(config + 1);
  ambertide::MainWindow window(hooks);
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::string report = ambertide::VersionReport("ambertide");
      report += std::string("Qt ") + qVersion() + "\n";
      std::fputs(report.c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--config") == 0) ++i;
  }
  ambertide::PrepareWebEngineEnvironment();
  int code = RunWindow(argc, argv);
  // A search whose answer nobody waits for any more (QQ's less preferred
  // ones) ends within its time-outs; one still running past them must not
  // meet the static destructors.
  if (!ambertide::WaitForDetached(std::chrono::seconds(3))) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
