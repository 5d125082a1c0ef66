#include <QApplication>
#include <QIcon>

#include "app/main_window.h"

int main(int argc, char** argv) {
  ambertide::PrepareWebEngineEnvironment();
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
