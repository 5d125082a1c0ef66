// The window in a real X session (Xvfb), against a loopback fixture server.
#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <memory>

#include "app/skins.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestsTo;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

QString Q(const std::string& s) { return QString::fromStdString(s); }

json Routes() {
  return json::array({
      {{"path", "/base/fcgi-bin/fcg_musicexpress.fcg"},
       {"body_file", "fixtures/qq-musicexpress-2017-unwrapped.json"}},
      {{"path", "/soso/fcgi-bin/client_search_cp"},
       {"query_contains", "w=NONE"},
       {"body", "{}"}},
      {{"path", "/soso/fcgi-bin/client_search_cp"},
       {"query_contains", "w=SLOW"},
       {"delay_ms", 700},
       {"body",
        R"({"data":{"song":{"list":[{"id":1,"title":"Slow","singer":[]}]}}})"}},
      {{"path", "/soso/fcgi-bin/client_search_cp"},
       {"body_file",
        "fixtures/qq-search-client_search_cp-newjson1-2018-zard-envelope-"
        "reconstructed.json"}},
      {{"path", "/music/photo_new/T002R500x500M000002I5ewH2gtM7o.jpg"},
       {"body_file", "fixtures/cover.png"}},
      {{"path", "/v8/playsong.html"},
       {"headers", json::array({json::array({"Content-Type", "text/html"})})},
       {"body", "<html><body>play page</body></html>"}},
      {{"path", "/v196/banben.php"}, {"body", "196"}},
      {{"path", "/v197/banben.php"}, {"body", "197abc"}},
      {{"path", "/slow/banben.php"}, {"body", "197"}, {"delay_ms", 1000}},
      // Reached only through the proxy: the host does not resolve.
      {{"path", "/proxied.mp3"},
       {"host", "files.ambertide.invalid"},
       {"headers", json::array({json::array({"Content-Type", "audio/mpeg"})})},
       {"body_repeat", "proxied-"},
       {"repeat", 1000}},
      {{"path", "/song.mp3"},
       {"headers", json::array({json::array({"Content-Type", "audio/mpeg"})})},
       {"body_repeat", "ID3-ambertide-"},
       {"repeat", 20000}},
  });
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  template <typename T>
  T* Control(const char* name) {
    return window_->findChild<T*>(QString::fromUtf8(name));
  }
  std::unique_ptr<MainWindow> MakeWindow(const std::string& config) {
    MainWindow::Hooks hooks;
    hooks.noticeTimeoutMs = 400;
    hooks.configFile = Q(config);
    hooks.chooseSavePath = [this](const QString& suggested) {
      suggested_name_ = suggested;
      ++save_choices_;
      return save_path_;
    };
    hooks.versionBox = [this](const QString& text, bool offer) {
      version_texts_.push_back(text);
      if (!offer) return int(QMessageBox::Ok);
      return version_answer_;
    };
    hooks.openUrl = [this](const QUrl& url) { opened_.push_back(url); };
    return std::make_unique<MainWindow>(hooks);
  }

  // The server stands in for the proxy too, so that every request the
  // window makes goes through the proxy setting.
  std::string WriteConfig(std::vector<std::vector<std::string>> rows) {
    rows.push_back({"network", "proxy", server_->host()});
    rows.push_back({"network", "proxy_user", "user"});
    rows.push_back({"network", "proxy_password", "p w"});
    return WriteLoopbackConfig(*dir_, *server_, rows);
  }

  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<MainWindow> window_;
  std::string config_;
  QString save_path_;
  QString suggested_name_;
  int save_choices_ = 0;
  QStringList version_texts_;
  int version_answer_ = QMessageBox::No;
  std::vector<QUrl> opened_;

 private slots:
  void initTestCase() {
    server_ = std::make_unique<LoopbackServer>(Routes());
    dir_ = std::make_unique<TempDir>();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_->path()));
    config_ =
        WriteConfig({{"hosts", "version_primary", server_->host() + "/v196"},
                     {"urls", "release_post", "https://bbs.example/post/1"}});
    window_ = MakeWindow(config_);
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    QSignalSpy cover(window_.get(), &MainWindow::coverShown);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(applied.count() > 0 || applied.wait(15000));
    QVERIFY(cover.count() > 0 || cover.wait(15000));
  }

  void cleanupTestCase() { window_.reset(); }

  void controlsStandWhereTheLayoutPutsThem() {
    struct Row {
      const char* name;
      QRect geometry;
      const char* text;
    } rows[] = {
        {"按钮5", {144, 8, 56, 16}, "发布帖"},
        {"按钮6", {144, 32, 56, 16}, "检查版本"},
        {"按钮1", {136, 104, 56, 24}, "搜索"},
        {"按钮3", {8, 320, 88, 24}, "复制下载链接"},
        {"按钮2", {112, 328, 80, 40}, "保存"},
        {"按钮4", {8, 352, 88, 24}, "复制音乐链接"},
    };
    for (const Row& row : rows) {
      auto* button = Control<QPushButton>(row.name);
      QVERIFY2(button, row.name);
      QCOMPARE(button->geometry(), row.geometry);
      QCOMPARE(button->text(), QString::fromUtf8(row.text));
    }
    QVERIFY(Control<QPushButton>("按钮2")->font().bold());
    auto* platforms = Control<QComboBox>("组合框2");
    QCOMPARE(platforms->count(), 14);
    QCOMPARE(platforms->itemText(0), QStringLiteral("QQ音乐"));
    QCOMPARE(platforms->itemText(13), QStringLiteral("音悦台"));
    QVERIFY(!platforms->isEditable());
    QCOMPARE(Control<QComboBox>("组合框1")->count(), 7);
    QCOMPARE(Control<QCheckBox>("选择框1")->text(), QStringLiteral("Aero"));
    QCOMPARE(Control<QLabel>("透明标签3")->text(),
             QStringLiteral("2、输入你要提交的内容，点击搜索"));
    QCOMPARE(Control<QWebEngineView>("超文本浏览框2")->geometry(),
             QRect(240, 48, 192, 24));
  }

  void startUpSearchFillsTheWindow() {
    QString host = Q(server_->host());
    QCOMPARE(Control<QLineEdit>("编辑框3")->text(), QStringLiteral("Hypnosis"));
    QCOMPARE(Control<QLineEdit>("编辑框4")->text(),
             QStringLiteral("ZARD (ザード)"));
    QVERIFY(Control<QPlainTextEdit>("编辑框5")->toPlainText().startsWith(
        QStringLiteral("http://") + host +
        QStringLiteral("/M500002LliVp2D2Dyu.mp3?vkey=")));
    QCOMPARE(Control<QWebEngineView>("超文本浏览框1")->url().toString(),
             QStringLiteral("http://") + host +
                 QStringLiteral("/v8/"
                                "playsong.html?_wv=1&songid=2565642&souce="
                                "qqaio&ADTAG=aiodiange"));
    auto* picture = Control<QLabel>("图片框1");
    QVERIFY(!picture->pixmap().isNull());
    QVERIFY(picture->pixmap().width() <= 88 &&
            picture->pixmap().height() <= 80);
    // The start-up search asked for the placeholder keyword.
    bool asked = false;
    for (const json& r : server_->Requests()) {
      std::string query = r["query"];
      asked |= query.ends_with("&w=%E6%99%9A%E5%AE%89%E5%96%B5");
    }
    QVERIFY(asked);
  }

  void keywordBoxIsAPlaceholder() {
    auto* box = Control<QLineEdit>("编辑框2");
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    box->setFocus();
    QTRY_COMPARE(box->text(), QString());
    Control<QPushButton>("按钮1")->setFocus();
    QTRY_COMPARE(box->text(), QStringLiteral("晚安喵"));
  }

  void enterRightAfterFocusSearchesTheEmptyText() {
    auto* box = Control<QLineEdit>("编辑框2");
    box->setFocus();
    QTRY_COMPARE(box->text(), QString());
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(applied.wait(15000));
    json last;
    for (const json& r : server_->Requests()) {
      if (r["path"] == "/soso/fcgi-bin/client_search_cp") last = r;
    }
    QVERIFY(last["query"].get<std::string>().ends_with("&w="));
    Control<QPushButton>("按钮1")->setFocus();
  }

  void copyButtonsFillTheClipboard() {
    QTest::mouseClick(Control<QPushButton>("按钮3"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             Control<QPlainTextEdit>("编辑框5")->toPlainText());
    QTest::mouseClick(Control<QPushButton>("按钮4"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             Control<QWebEngineView>("超文本浏览框1")->url().toString());
  }

  void shortAnswerShowsTheNoticeAndKeepsTheResult() {
    Control<QLineEdit>("编辑框2")->setText(QStringLiteral("NONE"));
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    QTest::mouseClick(Control<QPushButton>("按钮1"), Qt::LeftButton);
    QVERIFY(applied.wait(15000));
    auto* notice =
        window_->findChild<QMessageBox*>(QStringLiteral("timedNotice"));
    QVERIFY(notice);
    QCOMPARE(notice->windowTitle(), QStringLiteral("友情提醒"));
    QCOMPARE(notice->text(), QStringLiteral("结果为空，请换个搜索词"));
    QCOMPARE(notice->icon(), QMessageBox::NoIcon);
    QCOMPARE(Control<QLineEdit>("编辑框3")->text(), QStringLiteral("Hypnosis"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !window_->findChild<QMessageBox*>(QStringLiteral("timedNotice")), 5000);
    Control<QLineEdit>("编辑框2")->setText(QStringLiteral("晚安喵"));
  }

  void overlappingSearchesShowOnlyTheNewest() {
    auto* box = Control<QLineEdit>("编辑框2");
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    box->setText(QStringLiteral("SLOW"));
    window_->SearchDispatch();
    box->setText(QStringLiteral("晚安喵"));
    window_->SearchDispatch();
    QVERIFY(applied.wait(15000));
    QTest::qWait(1200);  // the slow answer has come and gone by now
    QCOMPARE(applied.count(), 1);
    QCOMPARE(Control<QLineEdit>("编辑框3")->text(), QStringLiteral("Hypnosis"));
  }

  void maximiseAndRestoreMoveTheBrowser() {
    auto* browser = Control<QWebEngineView>("超文本浏览框1");
    window_->showMaximized();
    QTRY_VERIFY(window_->isMaximized());
    QTRY_COMPARE(browser->geometry(),
                 QRect(208, 8, window_->width() - 212, window_->height() - 4));
    window_->showNormal();
    QTRY_VERIFY(!window_->isMaximized());
    QTRY_COMPARE(browser->geometry(), QRect(208, 8, 720, 360));
  }

  void updateCheckWithoutUpdateAsksOnce() {
    version_texts_.clear();
    QSignalSpy checked(window_.get(), &MainWindow::versionChecked);
    QTest::mouseClick(Control<QPushButton>("按钮6"), Qt::LeftButton);
    QVERIFY(checked.count() > 0 || checked.wait(10000));
    QCOMPARE(version_texts_,
             QStringList{
                 QStringLiteral("木有新版本哦，您也可以点击发布帖按钮查看！")});
    QCOMPARE(static_cast<int>(RequestsTo(*server_, "/v196/banben.php").size()),
             1);
    QTest::mouseClick(Control<QPushButton>("按钮6"), Qt::LeftButton);
    QTRY_COMPARE(version_texts_.size(), 2);
    QCOMPARE(static_cast<int>(RequestsTo(*server_, "/v196/banben.php").size()),
             1);  // no second request
    QVERIFY(opened_.empty());
  }

  void updateOfferFromTheBackupPage() {
    std::string config =
        WriteConfig({{"hosts", "version_primary", server_->host() + "/missing"},
                     {"hosts", "version_backup", server_->host() + "/v197"},
                     {"urls", "release_post", "https://bbs.example/post/1"}});
    auto second = MakeWindow(config);
    version_texts_.clear();
    version_answer_ = QMessageBox::No;
    QSignalSpy checked(second.get(), &MainWindow::versionChecked);
    second->CheckVersion();
    QVERIFY(checked.wait(10000));
    QCOMPARE(second->updateChecker().remoteVersion(), 197);
    QCOMPARE(version_texts_.value(0),
             QStringLiteral(
                 "发现新版本V1.7（本地版本V1.6）\r\n点击确定跳转到最新发布帖"));
    QVERIFY(opened_.empty());  // declined
    version_answer_ = QMessageBox::Yes;
    second->CheckVersion();
    QTRY_COMPARE(opened_.size(), size_t{1});
    QCOMPARE(opened_[0], QUrl(QStringLiteral("https://bbs.example/post/1")));
    second.reset();
    // The first window's settings stand again for the tests after this one.
    window_->StartUp();
  }

  void closingTheWindowDuringAVersionCheckIsSafe() {
    // The worker outlives the window; it must touch none of it (a
    // sanitizer build sees a write into the freed window otherwise).
    std::string config =
        WriteConfig({{"hosts", "version_primary", server_->host() + "/slow"}});
    auto second = MakeWindow(config);
    version_texts_.clear();
    second->CheckVersion();
    QTest::qWait(200);
    second.reset();
    QTRY_COMPARE_WITH_TIMEOUT(
        static_cast<int>(RequestsTo(*server_, "/slow/banben.php").size()), 1,
        5000);
    QTest::qWait(1500);  // the answer comes, and nobody is there for it
    QVERIFY(version_texts_.isEmpty());
    window_->StartUp();
  }

  void skinAndAeroAreStoredAndAppliedAtStart() {
    auto* skins = Control<QComboBox>("组合框1");
    int purple = skins->findText(QStringLiteral("紫色"));
    skins->setCurrentIndex(purple);
    emit skins->activated(purple);
    QCOMPARE(QApplication::palette().color(QPalette::Window),
             SkinPalette(QStringLiteral("紫色")).color(QPalette::Window));
    QTest::mouseClick(Control<QCheckBox>("选择框1"), Qt::LeftButton);
    QVERIFY(Control<QCheckBox>("选择框1")->isChecked());
    // On disk already, not only in this process's memory.
    QSettings stored_file(QSettings::IniFormat, QSettings::UserScope,
                          QStringLiteral("ambertide"),
                          QStringLiteral("window"));
    QCOMPARE(stored_file.value(QStringLiteral("skin")).toString(),
             QStringLiteral("紫色"));
    QCOMPARE(stored_file.value(QStringLiteral("aero")).toBool(), true);
    auto again = MakeWindow(config_);
    auto* stored = again->findChild<QComboBox*>(QStringLiteral("组合框1"));
    QCOMPARE(stored->currentText(), QStringLiteral("紫色"));
    QVERIFY(
        again->findChild<QCheckBox*>(QStringLiteral("选择框1"))->isChecked());
    QVERIFY(again->windowOpacity() < 1.0);
    again.reset();
    int plain = skins->findText(QStringLiteral("默认"));
    skins->setCurrentIndex(plain);
    emit skins->activated(plain);
    QTest::mouseClick(Control<QCheckBox>("选择框1"), Qt::LeftButton);
  }

  void saveDownloadsTheFileWithProgress() {
    auto* link = Control<QPlainTextEdit>("编辑框5");
    link->setPlainText(Q(server_->Url("/song.mp3")));
    save_path_ = Q(dir_->path()) + QStringLiteral("/saved.mp3");
    QSignalSpy progress(window_.get(), &MainWindow::downloadProgress);
    QSignalSpy finished(window_.get(), &MainWindow::downloadFinished);
    QTest::mouseClick(Control<QPushButton>("按钮2"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(suggested_name_, QStringLiteral("Hypnosis - ZARD (ザード).mp3"));
    QVERIFY(progress.count() > 0);
    QCOMPARE(progress.last().at(0).toLongLong(), 14LL * 20000);
    QFile file(save_path_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().size(), 14 * 20000);

    // Only web addresses are saved: a local file or a script never is.
    for (const char* address :
         {"file:///etc/hostname", "javascript:alert(1)",
          "data:audio/mpeg;base64,SUQz", "http://169.254.169.254/latest"}) {
      save_choices_ = 0;
      QSignalSpy refused(window_.get(), &MainWindow::downloadFinished);
      link->setPlainText(QString::fromUtf8(address));
      QTest::mouseClick(Control<QPushButton>("按钮2"), Qt::LeftButton);
      QVERIFY2(refused.count() == 1 || refused.wait(5000), address);
      QCOMPARE(refused.at(0).at(1).toBool(), false);
      QCOMPARE(save_choices_, 0);
    }

    // An empty box downloads nothing.
    suggested_name_.clear();
    link->setPlainText(QString());
    QTest::mouseClick(Control<QPushButton>("按钮2"), Qt::LeftButton);
    QTest::qWait(300);
    QVERIFY(suggested_name_.isEmpty());
  }

  void eachWindowAnswersOnlyItsOwnDownloads() {
    // The browser profile is shared: the first window must leave the
    // second one's download alone.
    auto second = MakeWindow(config_);
    QSignalSpy applied(second.get(), &MainWindow::searchApplied);
    QVERIFY(applied.wait(15000));  // its own start-up search
    second->findChild<QPlainTextEdit*>(QStringLiteral("编辑框5"))
        ->setPlainText(Q(server_->Url("/song.mp3")));
    save_path_ = Q(dir_->path()) + QStringLiteral("/second.mp3");
    save_choices_ = 0;
    QSignalSpy first_finished(window_.get(), &MainWindow::downloadFinished);
    QSignalSpy finished(second.get(), &MainWindow::downloadFinished);
    second->SaveDownload();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QCOMPARE(save_choices_, 1);
    QCOMPARE(first_finished.count(), 0);
    second.reset();
    window_->StartUp();
  }

  void lookupsCoverAndDownloadsGoThroughTheProxy() {
    // curl reaches the lookup and cover hosts through the proxy, with the
    // proxy's credentials.
    auto proxied = [this](const std::string& path) {
      auto requests = RequestsTo(*server_, path);
      if (requests.empty() || !requests[0].contains("via_proxy")) {
        return QStringLiteral("not through the proxy");
      }
      return Q(requests[0]["via_proxy"].get<std::string>());
    };
    QCOMPARE(proxied("/base/fcgi-bin/fcg_musicexpress.fcg"),
             QStringLiteral("Basic dXNlcjpwIHc="));
    QCOMPARE(proxied("/soso/fcgi-bin/client_search_cp"),
             QStringLiteral("Basic dXNlcjpwIHc="));
    QCOMPARE(proxied("/music/photo_new/T002R500x500M000002I5ewH2gtM7o.jpg"),
             QStringLiteral("Basic dXNlcjpwIHc="));

    // The browser engine downloads through it as well.
    Control<QPlainTextEdit>("编辑框5")->setPlainText(
        QStringLiteral("http://files.ambertide.invalid/proxied.mp3"));
    save_path_ = Q(dir_->path()) + QStringLiteral("/proxied.mp3");
    QSignalSpy finished(window_.get(), &MainWindow::downloadFinished);
    QTest::mouseClick(Control<QPushButton>("按钮2"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QFile file(save_path_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("proxied-").repeated(1000));
  }

  void suggestedNamesAreSafe() {
    QCOMPARE(MainWindow::SuggestedFileName(QStringLiteral("a/b"),
                                           QStringLiteral("c\x01"),
                                           QStringLiteral("x.flac")),
             QStringLiteral("ab - c.flac"));
    QCOMPARE(MainWindow::SuggestedFileName(QString(), QString(),
                                           QStringLiteral("song.m4a")),
             QStringLiteral("song.m4a"));
    QCOMPARE(MainWindow::SuggestedFileName(QStringLiteral("t"), QString(),
                                           QString()),
             QStringLiteral("t"));
  }
};

}  // namespace ambertide

int main(int argc, char** argv) {
  ambertide::PrepareWebEngineEnvironment();
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  }
  QApplication app(argc, argv);
  ambertide::MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
