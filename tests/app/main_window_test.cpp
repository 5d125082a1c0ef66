// The window in a real X session (Xvfb), against a loopback fixture server.
#include "app/main_window.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <functional>
#include <filesystem>
#include <memory>

#include "app/skins.h"
#include "config/settings.h"
#include "support/fixtures.h"
#include "support/lookup_env.h"
#include "support/loopback_server.h"
#include "support/tinyproxy.h"
#include "support/media_server.h"

namespace ambertide {
namespace {

using ::ambertide::testing::LoopbackServer;
using ::ambertide::testing::RequestsTo;
using ::ambertide::testing::TempDir;
using ::ambertide::testing::WriteLoopbackConfig;
using json = nlohmann::json;

// Hosts, paths and tag texts arrive as UTF-8 in std::string. fromStdString decodes UTF-8, so the
// Chinese and Japanese texts compare equal to the QStringLiteral ones.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A real MP3, made by the test that saves it.
std::string TaggedSongPath() {
  // The process id keeps two test runs on one machine from sharing the file. Within a run the path
  // stays the same, so the "/real.mp3" route can name it in initTestCase, long before
  // saveWritesTheTagsOfTheShownSong makes the file.
  return (std::filesystem::temp_directory_path() /
          ("ambertide-window-song-" + std::to_string(getpid()) + ".mp3"))
      .string();
}

// Rows for one path stand from the specific to the general: the search path has its "w=NONE",
// "w=COMMA" and "w=SLOW" rows above the plain one, which answers other keywords with the recorded
// ZARD result. Put a row for a new keyword above that plain row, or it may be shadowed.
json Routes() {
  return json::array({
      {{"path", "/base/fcgi-bin/fcg_musicexpress.fcg"},
       {"body_file", "fixtures/qq-musicexpress-2017-unwrapped.json"}},
      {{"path", "/soso/fcgi-bin/client_search_cp"},
       {"query_contains", "w=NONE"},
       {"body", "{}"}},
      // Shaped: the gateway's normal answer with nothing in it.
      {{"path", "/cgi-bin/musicu.fcg"},
       {"body", R"({"code":0,"req_0":{"code":0,"data":{"body":{"song":{"list":[]}}}}})"}},
      // Shaped from the notes: a title and a media id with commas.
      {{"path", "/soso/fcgi-bin/client_search_cp"},
       {"query_contains", "w=COMMA"},
       {"body",
        R"({"data":{"song":{"list":[{"id":"7,8","title":"a&b[1],c",)"
        R"("file":{"media_mid":"m,1"},"singer":[{"name":"x,y"}]}]}}})"}},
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
      // The lyrics lookup finds nothing (shaped); the Kugou hit is recorded.
      {{"path", "/search"}, {"body", R"({"status":200,"candidates":[]})"}},
      {{"path", "/api/v3/search/song"},
       {"body_file", "fixtures/kugou-mobilecdn-api-v3-search-song-2017-maobuyi.json"}},
      {{"path", "/yy/index.php"},
       {"body_file", "fixtures/kugou-play-getdata-2020-envelope-reconstructed.json"}},
      // Shaped from the notes: the anonymous mobile play info.
      {{"path", "/app/i/getSongInfo.php"},
       {"body",
        R"({"errcode":0,"url":"https://webfs.kugou.com/a.mp3","songName":"시작",)"
        R"("author_name":"Gaho","album_img":"http://imge.kugou.com/{size}/c.jpg"})"}},
      {{"path", "/v196/banben.php"}, {"body", "196"}},
      {{"path", "/v197/banben.php"}, {"body", "197abc"}},
      {{"path", "/slow/banben.php"}, {"body", "197"}, {"delay_ms", 1000}},
      // Reached only through the proxy: the host does not resolve.
      {{"path", "/proxied.mp3"},
       {"host", "files.ambertide.invalid"},
       {"headers", json::array({json::array({"Content-Type", "audio/mpeg"})})},
       {"body_repeat", "proxied-"},
       {"repeat", 1000}},
      {{"path", "/real.mp3"},
       {"headers", json::array({json::array({"Content-Type", "audio/mpeg"})})},
       {"body_file", TaggedSongPath()}},
      {{"path", "/song.mp3"},
       {"headers", json::array({json::array({"Content-Type", "audio/mpeg"})})},
       {"body_repeat", "ID3-ambertide-"},
       {"repeat", 20000}},
  });
}

// Looks at the window's timed notices every 10 ms, also while a notice's
// own event loop runs (the test's code waits outside it).
class NoticeWatch {
 public:
  // Keeps both pointers without owning them, so the window and its title box must stay alive while
  // an event loop can still fire the timer. The timer is a member, so polling ends with the watch.
  NoticeWatch(QWidget* window, QLineEdit* titleBox)
      : window_(window), title_box_(titleBox) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    // MakeWindow gives notices 400 ms, so a 10 ms interval leaves room for about forty looks at
    // each one. Keep the interval well below that timeout, or a box could open and close between
    // two looks.
    timer_.start(10);
  }

  int opened = 0;  // boxes seen
  // The highest number of boxes visible in a single look; 1 means that no look found two notices
  // on screen together.
  int mostOpenAtOnce = 0;
  QStringList titlesWhileOpen;  // the title box when each box was first seen
  // This and the three fields below describe the box first seen last, so with several notices the
  // newest overwrites the earlier ones.
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::Information;
  bool modal = false;
  // Runs inside Look() while the first box is still on screen, which lets a test start something
  // at exactly that moment.
  std::function<void()> onFirstOpen;

  // Looks at the widgets directly instead of at the last timer result. It is also false before the
  // first notice appears, so tests that wait for a notice to close pair it with `opened > 0`.
  bool anyOpen() const {
    for (QMessageBox* box :
         window_->findChildren<QMessageBox*>(QStringLiteral("timedNotice"))) {
      if (box->isVisible()) return true;
    }
    return false;
  }

 private:
  void Look() {
    int open = 0;
    for (QMessageBox* box :
         window_->findChildren<QMessageBox*>(QStringLiteral("timedNotice"))) {
      // A closed box can still be a child of the window for a while; without this test it would
      // count as open and spoil mostOpenAtOnce.
      if (!box->isVisible()) continue;
      ++open;
      // The box has been counted as open just above, so one seen in an earlier look still adds to
      // the overlap count but not to `opened`. The mark sits on the box itself and vanishes with
      // it, so a later box at the same address is still taken as new.
      if (box->property("watched").toBool()) continue;
      box->setProperty("watched", true);
      ++opened;
      titlesWhileOpen << title_box_->text();
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      modal = box->isModal();
      // The box is marked and counted before the callback runs, so a look made from an event loop
      // inside the callback neither counts it again nor calls back twice.
      if (opened == 1 && onFirstOpen) onFirstOpen();
    }
    mostOpenAtOnce = std::max(mostOpenAtOnce, open);
  }

  QWidget* window_;
  QLineEdit* title_box_;
  QTimer timer_;
};

}  // namespace

// Qt Test runs initTestCase first, then the other private slots in the order they are declared,
// then cleanupTestCase. The slots share `window_`, and many rely on the start-up result
// ("Hypnosis"), the first platform and the placeholder keyword, so a slot that changes these has
// to put them back, and moving a slot can break others.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  template <typename T>
  T* Control(const char* name) {
    // Finds a descendant by object name, null when none matches. The names used below: 编辑框2
    // keyword, 编辑框3 title, 编辑框4 artist, 编辑框5 download link; 按钮1 search, 按钮2 save, 按钮3 and 按钮4
    // copy, 按钮6 version check; 组合框1 skin, 组合框2 platform; 选择框1 Aero; 超文本浏览框1 the play page; 图片框1
    // the cover.
    return window_->findChild<T*>(QString::fromUtf8(name));
  }
  // Replaces the dialogs and the external browser with hooks that record into this object, so no
  // test blocks on a modal box. The hooks hold `this`, and windows made here share the same
  // recording fields: a test with two windows reads both from one place and should clear the
  // fields it checks.
  std::unique_ptr<MainWindow> MakeWindow(const std::string& config) {
    MainWindow::Hooks hooks;
    hooks.noticeTimeoutMs = 400;
    hooks.configFile = Q(config);
    hooks.chooseSavePath = [this](const QString& suggested) {
      suggested_name_ = suggested;
      ++save_choices_;
      // Read when the window asks, not when it is made, so a test sets `save_path_` just before it
      // starts the save.
      return save_path_;
    };
    hooks.versionBox = [this](const QString& text, bool offer) {
      version_texts_.push_back(text);
      // Without an offer the box merely informs, so `version_answer_` counts for an offered update
      // alone. The cast gives both returns the type int, which the lambda's deduced return type
      // requires.
      if (!offer) return int(QMessageBox::Ok);
      return version_answer_;
    };
    hooks.openUrl = [this](const QUrl& url) { opened_.push_back(url); };
    return std::make_unique<MainWindow>(hooks);
  }

  // The server stands in for the proxy too, so that every request the
  // window makes goes through the proxy setting.
  std::string WriteConfig(std::vector<std::vector<std::string>> rows) {
    // `rows` is the function's own copy, so adding the proxy and gateway rows does not touch the
    // caller's list. Tests that need a direct connection call WriteLoopbackConfig themselves and
    // so skip these rows.
    rows.push_back({"network", "proxy", server_->host()});
    // The classic QQ path, whose stream address the checks below read.
    rows.push_back({"qq", "gateway", "classic"});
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
  // Counts how often a window asked for a save path. Zero shows that an address was refused before
  // the question, and one shows that a single window answered.
  int save_choices_ = 0;
  QStringList version_texts_;
  int version_answer_ = QMessageBox::No;
  std::vector<QUrl> opened_;

 private slots:
  void initTestCase() {
    // The order matters: WriteConfig needs the server's address and the directory, and the window
    // needs the finished file.
    server_ = std::make_unique<LoopbackServer>(Routes());
    dir_ = std::make_unique<TempDir>();
    // On Linux QSettings keeps user files below this directory, so setting it before the first
    // window exists keeps the skin and Aero choice out of the real user's configuration.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_->path()));
    config_ =
        WriteConfig({{"hosts", "version_primary", server_->host() + "/v196"},
                     {"urls", "release_post", "https://bbs.example/post/1"}});
    window_ = MakeWindow(config_);
    // Both spies are attached before the window is shown, so a quick answer to the start-up search
    // is recorded rather than missed.
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    QSignalSpy cover(window_.get(), &MainWindow::coverShown);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // QSignalSpy::wait() succeeds just for a signal that comes after it is called. Checking the
    // count first avoids a 15 second wait, and a false failure, when the signal came while the
    // window was being exposed.
    QVERIFY(applied.count() > 0 || applied.wait(15000));
    QVERIFY(cover.count() > 0 || cover.wait(15000));
  }

  // The fields declared after `window_` are destroyed before it, and the window's hooks write to
  // some of them. Closing the window here, while the whole object is alive, avoids that.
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
      // QVERIFY2 leaves the test when the pointer is null, so a renamed button is reported by name
      // instead of crashing on the next line.
      QVERIFY2(button, row.name);
      QCOMPARE(button->geometry(), row.geometry);
      QCOMPARE(button->text(), QString::fromUtf8(row.text));
    }
    QVERIFY(Control<QPushButton>("按钮2")->font().bold());
    auto* platforms = Control<QComboBox>("组合框2");
    // Fourteen entries give the indexes 0 to 13, and the first and last names pin the order.
    // laterStepsWaitForTheNoticeAndBoxesNeverStack picks platforms by index, 0 and 9, and depends
    // on it.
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
    // Compared just up to "vkey=", so the key itself is free to differ. The path follows from the
    // "classic" gateway row that WriteConfig adds.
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
    // The cover may be smaller than the 88 by 80 area but must not exceed it on either side.
    QVERIFY(picture->pixmap().width() <= 88 &&
            picture->pixmap().height() <= 80);
    // The start-up search asked for the placeholder keyword.
    bool asked = false;
    // The log holds requests of other kinds as well, so one match is enough. The expected ending
    // is the percent-encoded UTF-8 of 晚安喵, three characters of three bytes each, and ends_with
    // also requires that nothing follows the keyword.
    for (const json& r : server_->Requests()) {
      std::string query = r["query"];
      asked |= query.ends_with("&w=%E6%99%9A%E5%AE%89%E5%96%B5");
    }
    QVERIFY(asked);
  }

  void keywordBoxIsAPlaceholder() {
    auto* box = Control<QLineEdit>("编辑框2");
    window_->activateWindow();
    // Qt delivers focus events to the active window, so without this wait setFocus() might not
    // reach the box and its text would stay.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    box->setFocus();
    QTRY_COMPARE(box->text(), QString());
    Control<QPushButton>("按钮1")->setFocus();
    // Leaving the box empty brings the placeholder keyword back. QTRY_COMPARE keeps the event loop
    // turning until it does.
    QTRY_COMPARE(box->text(), QStringLiteral("晚安喵"));
  }

  void keywordSurvivesPopupsAndOtherWindows() {
    auto* box = Control<QLineEdit>("编辑框2");
    struct Row {
      QEvent::Type type;
      Qt::FocusReason reason;
      QString before;
      QString after;
    } rows[] = {
        {QEvent::FocusIn, Qt::PopupFocusReason, QStringLiteral("kw"),
         QStringLiteral("kw")},
        {QEvent::FocusIn, Qt::ActiveWindowFocusReason, QStringLiteral("kw"),
         QStringLiteral("kw")},
        {QEvent::FocusIn, Qt::MouseFocusReason, QStringLiteral("kw"),
         QString()},
        {QEvent::FocusIn, Qt::TabFocusReason, QStringLiteral("kw"), QString()},
        {QEvent::FocusIn, Qt::BacktabFocusReason, QStringLiteral("kw"),
         QString()},
        {QEvent::FocusOut, Qt::PopupFocusReason, QString(), QString()},
        {QEvent::FocusOut, Qt::ActiveWindowFocusReason, QString(), QString()},
        {QEvent::FocusOut, Qt::MouseFocusReason, QString(),
         QStringLiteral("晚安喵")},
        {QEvent::FocusOut, Qt::TabFocusReason, QString(),
         QStringLiteral("晚安喵")},
    };
    // The events are sent straight to the box, so each row sets its own text and reason and does
    // not depend on where the real focus is. Example: FocusOut for Tab turns an empty box into
    // 晚安喵, while FocusOut for a popup leaves it empty.
    for (const Row& row : rows) {
      box->setText(row.before);
      QFocusEvent event(row.type, row.reason);
      // sendEvent() returns after the box has handled the event, so the text can be compared at
      // once without waiting.
      QApplication::sendEvent(box, &event);
      QVERIFY2(box->text() == row.after,
               qPrintable(QString::number(row.type) + QStringLiteral("/") +
                          QString::number(row.reason)));
    }

    // The box's own context menu, opened and closed again.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    box->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(box->text(), QString());
    QTest::keyClicks(box, QStringLiteral("abc"));
    bool menu_seen = false;
    // Armed before the menu event is sent, so the menu is closed even if showing it were to run an
    // event loop of its own.
    QTimer::singleShot(300, this, [&menu_seen] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        menu_seen = true;
        popup->close();
      }
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                           box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &menu);
    QTRY_VERIFY(menu_seen);
    // Gives the focus events of the closing menu time to arrive; a box that cleared itself on
    // regaining focus would lose "abc" here.
    QTest::qWait(200);
    QCOMPARE(box->text(), QStringLiteral("abc"));
    Control<QPushButton>("按钮1")->setFocus(Qt::MouseFocusReason);
    // The typed "abc" would otherwise remain as the keyword for the tests that follow.
    box->setText(QStringLiteral("晚安喵"));
  }

  void enterRightAfterFocusSearchesTheEmptyText() {
    auto* box = Control<QLineEdit>("编辑框2");
    box->setFocus();
    QTRY_COMPARE(box->text(), QString());
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    // The focus has just emptied the box and has not left it, so the placeholder is not back yet
    // and the search must go out with an empty keyword.
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(applied.wait(15000));
    json last;
    // The log still holds the searches of earlier tests, so the loop keeps overwriting `last` and
    // ends with the final one in the list.
    for (const json& r : server_->Requests()) {
      if (r["path"] == "/soso/fcgi-bin/client_search_cp") last = r;
    }
    QVERIFY(last["query"].get<std::string>().ends_with("&w="));
    // Moving the focus away from the empty box restores the placeholder keyword for the next
    // tests.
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
    NoticeWatch watch(window_.get(), Control<QLineEdit>("编辑框3"));
    Control<QLineEdit>("编辑框2")->setText(QStringLiteral("NONE"));
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    QTest::mouseClick(Control<QPushButton>("按钮1"), Qt::LeftButton);
    // The signal also comes for a search without a result, so it marks the end of the search and
    // not its success.
    QVERIFY(applied.wait(15000));
    // Waits until a box has been seen and is gone again, which also shows that the notice closes
    // by itself: nothing here presses a button.
    QTRY_VERIFY(watch.opened > 0 && !watch.anyOpen());
    QCOMPARE(watch.opened, 1);
    QCOMPARE(watch.caption, QStringLiteral("友情提醒"));
    QCOMPARE(watch.text, QStringLiteral("结果为空，请换个搜索词"));
    QCOMPARE(watch.icon, QMessageBox::NoIcon);
    QVERIFY(watch.modal);
    // The empty answer must leave the earlier result in the boxes.
    QCOMPARE(Control<QLineEdit>("编辑框3")->text(), QStringLiteral("Hypnosis"));
    Control<QLineEdit>("编辑框2")->setText(QStringLiteral("晚安喵"));
  }

  // No network: the start-up search says which service it could not reach
  // instead of asking for another keyword.
  void unreachableServiceHasItsOwnNotice() {
    // Nothing is expected to listen on a free port, so connecting fails at once and no external
    // network is involved.
    std::string closed =
        "127.0.0.1:" + std::to_string(::ambertide::testing::FreeLoopbackPort());
    std::vector<std::vector<std::string>> rows;
    for (const char* key : {"qq_api", "qq_key_fallback", "qq_gateway"}) {
      rows.push_back({"hosts", key, closed});
    }
    TempDir own;  // the first window's settings file stays as it is
    // Uses WriteLoopbackConfig directly, so the proxy rows of WriteConfig are not added. With them
    // the fixture server would take the request as proxy, and the closed port would not be what
    // fails.
    auto second = MakeWindow(WriteLoopbackConfig(own, *server_, rows));
    NoticeWatch watch(second.get(),
                      second->findChild<QLineEdit*>(QStringLiteral("编辑框3")));
    QSignalSpy applied(second.get(), &MainWindow::searchApplied);
    second->show();
    QVERIFY(applied.count() > 0 || applied.wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(watch.opened > 0 && !watch.anyOpen(), 5000);
    QCOMPARE(watch.opened, 1);
    QCOMPARE(watch.caption, QStringLiteral("友情提醒"));
    QCOMPARE(watch.text, QStringLiteral("无法连接QQ音乐（") + Q(closed) +
                             QStringLiteral("），请检查网络"));
    second.reset();
    // The settings in force belong to the process, not to one window. Starting the first window
    // again puts its own settings back, or later searches would still aim at the closed port.
    window_->StartUp();
  }

  void laterStepsWaitForTheNoticeAndBoxesNeverStack() {
    auto* title = Control<QLineEdit>("编辑框3");
    auto* platforms = Control<QComboBox>("组合框2");
    // Whatever fails, the tests after this one find the first result again.
    struct AtEnd {
      std::function<void()> run;
      // A failed QVERIFY or QCOMPARE returns from the test at once, so the restoring search sits
      // in a destructor, which runs on that path too. It is declared first and therefore runs
      // after the watches and spies below are gone.
      ~AtEnd() { run(); }
    } restore{[this, platforms] {
      platforms->setCurrentIndex(0);
      Control<QLineEdit>("编辑框2")->setText(QStringLiteral("晚安喵"));
      QSignalSpy restored(window_.get(), &MainWindow::searchApplied);
      window_->SearchDispatch();
      restored.wait(15000);
    }};
    struct Row {
      int platform;
      const char* keyword;
      QString titleAfter;  // empty: the title before stays
    } rows[] = {
        {0, "NONE", QString()},
        // No lyrics: the notice first, the Kugou hit's fields after it.
        {9, "NOLYRICS", QStringLiteral("시작")},
    };
    for (const Row& row : rows) {
      // Read anew for each row. NONE changes nothing, so the second row also starts from
      // "Hypnosis".
      QString before = title->text();
      platforms->setCurrentIndex(row.platform);
      Control<QLineEdit>("编辑框2")->setText(QString::fromUtf8(row.keyword));
      NoticeWatch watch(window_.get(), title);
      QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
      window_->SearchDispatch();
      QVERIFY(applied.wait(15000));
      QTRY_VERIFY(watch.opened > 0 && !watch.anyOpen());
      QCOMPARE(watch.opened, 1);
      // The title must still be the old one when the notice appears. For the second row that is
      // "Hypnosis" while the box is open and "시작" once it has closed.
      QCOMPARE(watch.titlesWhileOpen, QStringList{before});
      QCOMPARE(title->text(),
               row.titleAfter.isEmpty() ? before : row.titleAfter);
    }
    platforms->setCurrentIndex(0);

    // A second failing search that ends while the first notice is open
    // waits for it: one box after the other, never two at once.
    Control<QLineEdit>("编辑框2")->setText(QStringLiteral("NONE"));
    NoticeWatch watch(window_.get(), title);
    // The keyword is still NONE when this runs, so the second search fails as well and has a
    // notice of its own to show while the first is open.
    watch.onFirstOpen = [this] { window_->SearchDispatch(); };
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    window_->SearchDispatch();
    QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 2, 15000);
    QTRY_VERIFY(watch.opened == 2 && !watch.anyOpen());
    // Two boxes were seen, yet no look found both: the second notice waited for the first to
    // close.
    QCOMPARE(watch.mostOpenAtOnce, 1);
  }

  void overlappingSearchesShowOnlyTheNewest() {
    auto* box = Control<QLineEdit>("编辑框2");
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    box->setText(QStringLiteral("SLOW"));
    window_->SearchDispatch();
    box->setText(QStringLiteral("晚安喵"));
    // Started without waiting for the first search, whose answer the server holds back for 700 ms,
    // so the newer answer can arrive first.
    window_->SearchDispatch();
    QVERIFY(applied.wait(15000));
    // Longer than the 700 ms delay, so a late answer that was wrongly applied would raise the
    // count to 2 and change the title.
    QTest::qWait(1200);  // the slow answer has come and gone by now
    QCOMPARE(applied.count(), 1);
    QCOMPARE(Control<QLineEdit>("编辑框3")->text(), QStringLiteral("Hypnosis"));
  }

  void maximiseAndRestoreMoveTheBrowser() {
    auto* browser = Control<QWebEngineView>("超文本浏览框1");
    window_->showMaximized();
    QTRY_VERIFY(window_->isMaximized());
    // The left edge is 208 and the width is the window's less 212, which leaves 4 pixels at the
    // right. A window 1280 wide gives a browser 1068 wide that ends at 1276.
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
    // The page answers "196", which counts as no update, so the box comes without an offer.
    QCOMPARE(version_texts_,
             QStringList{
                 QStringLiteral("木有新版本哦，您也可以点击发布帖按钮查看！")});
    QCOMPARE(static_cast<int>(RequestsTo(*server_, "/v196/banben.php").size()),
             1);
    QTest::mouseClick(Control<QPushButton>("按钮6"), Qt::LeftButton);
    QTRY_COMPARE(version_texts_.size(), 2);
    // The second click shows the text again but leaves the request count at 1, so the first answer
    // is reused.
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
    // No route serves "/missing/banben.php", so the number comes from the backup page. That page
    // says "197abc", and the letters after the digits must not spoil it. The message then shows
    // 197 as V1.7.
    QCOMPARE(second->updateChecker().remoteVersion(), 197);
    QCOMPARE(version_texts_.value(0),
             QStringLiteral(
                 "发现新版本V1.7（本地版本V1.6）\r\n点击确定跳转到最新发布帖"));
    QVERIFY(opened_.empty());  // declined
    // The first check was declined and opened nothing. The same window is asked again with Yes,
    // and now the `release_post` address must reach the openUrl hook.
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
    // Long enough for the request to leave and well short of the server's 1000 ms delay, so the
    // window is destroyed while the answer is outstanding.
    QTest::qWait(200);
    second.reset();
    QTRY_COMPARE_WITH_TIMEOUT(
        static_cast<int>(RequestsTo(*server_, "/slow/banben.php").size()), 1,
        5000);
    // Waits past the 1000 ms delay. The versionBox hook writes to this test object, which is still
    // alive, so a late call would show up in `version_texts_`.
    QTest::qWait(1500);  // the answer comes, and nobody is there for it
    QVERIFY(version_texts_.isEmpty());
    window_->StartUp();
  }

  void skinAndAeroAreStoredAndAppliedAtStart() {
    auto* skins = Control<QComboBox>("组合框1");
    int purple = skins->findText(QStringLiteral("紫色"));
    skins->setCurrentIndex(purple);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the test emits it to stand for that choice.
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
    // The stored Aero setting shows as a window that is partly transparent from the start.
    QVERIFY(again->windowOpacity() < 1.0);
    again.reset();
    int plain = skins->findText(QStringLiteral("默认"));
    // Puts back the default skin, and the click below unticks Aero, both on screen and in the
    // stored file, so later windows start plain.
    skins->setCurrentIndex(plain);
    emit skins->activated(plain);
    QTest::mouseClick(Control<QCheckBox>("选择框1"), Qt::LeftButton);
  }

  void saveDownloadsTheFileWithProgress() {
    auto* link = Control<QPlainTextEdit>("编辑框5");
    link->setPlainText(Q(server_->Url("/song.mp3")));
    save_path_ = Q(dir_->path()) + QStringLiteral("/saved.mp3");
    // Attached before the click, so progress reported early in the transfer is counted too.
    QSignalSpy progress(window_.get(), &MainWindow::downloadProgress);
    QSignalSpy finished(window_.get(), &MainWindow::downloadFinished);
    QTest::mouseClick(Control<QPushButton>("按钮2"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    // Built from the title and artist boxes with the extension of the address: "Hypnosis", "ZARD
    // (ザード)" and ".mp3".
    QCOMPARE(suggested_name_, QStringLiteral("Hypnosis - ZARD (ザード).mp3"));
    QVERIFY(progress.count() > 0);
    // The route repeats the 14 bytes "ID3-ambertide-" 20000 times, so the last progress value and
    // the saved file must both be 280000 bytes.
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
      // A refusal may be signalled during the click or later, so the count is checked before
      // waiting.
      QVERIFY2(refused.count() == 1 || refused.wait(5000), address);
      QCOMPARE(refused.at(0).at(1).toBool(), false);
      // The refusal has to come before the user is asked for a path.
      QCOMPARE(save_choices_, 0);
    }

    // An empty box downloads nothing.
    suggested_name_.clear();
    link->setPlainText(QString());
    QTest::mouseClick(Control<QPushButton>("按钮2"), Qt::LeftButton);
    // There is no signal to wait for when nothing starts, so a short pause stands in. The name was
    // cleared beforehand, and a save that did begin would fill it again.
    QTest::qWait(300);
    QVERIFY(suggested_name_.isEmpty());
  }

  void saveWritesTheTagsOfTheShownSong() {
    std::string made = ::ambertide::testing::MakeMedia("mp3", TaggedSongPath());
    // A text beginning with "missing" skips the test, and any other text fails it on the next
    // line; an empty one means that the MP3 was made.
    if (made.starts_with("missing")) QSKIP(made.c_str());
    QCOMPARE(Q(made), QString());
    // The tags are taken from the song on display, so the start-up result must still be in the
    // boxes even though the link is replaced.
    QCOMPARE(Control<QLineEdit>("编辑框3")->text(), QStringLiteral("Hypnosis"));
    Control<QPlainTextEdit>("编辑框5")->setPlainText(
        Q(server_->Url("/real.mp3")));
    save_path_ = Q(dir_->path()) + QStringLiteral("/tagged.mp3");
    QSignalSpy finished(window_.get(), &MainWindow::downloadFinished);
    NoticeWatch watch(window_.get(), Control<QLineEdit>("编辑框3"));
    QTest::mouseClick(Control<QPushButton>("按钮2"), Qt::LeftButton);
    QVERIFY(finished.count() > 0 || finished.wait(20000));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QTRY_VERIFY_WITH_TIMEOUT(watch.opened > 0, 5000);
    QCOMPARE(watch.text, QStringLiteral("已保存：") + save_path_);
    QTRY_VERIFY_WITH_TIMEOUT(!watch.anyOpen(), 5000);
    TagLib::MPEG::File file(save_path_.toStdString().c_str());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    QVERIFY(tag != nullptr);
    // The tag is expected as ID3v2.4. The texts are compared through to8Bit(true), which yields
    // UTF-8 and keeps the Japanese part of the artist intact.
    QCOMPARE(tag->header()->majorVersion(), 4u);
    QCOMPARE(Q(tag->title().to8Bit(true)), QStringLiteral("Hypnosis"));
    QCOMPARE(Q(tag->artist().to8Bit(true)), QStringLiteral("ZARD (ザード)"));
    auto pictures = tag->frameListMap()["APIC"];
    QCOMPARE(pictures.size(), 1u);
    auto* picture =
        static_cast<TagLib::ID3v2::AttachedPictureFrame*>(pictures.front());
    // Built from pointer and length because PNG data contains zero bytes, at which a plain C
    // string would end.
    std::string bytes(picture->picture().data(), picture->picture().size());
    QVERIFY(bytes == ::ambertide::testing::ReadFixture("cover.png"));

    // The setting turns tagging off: the file is saved as served.
    Settings settings = *CurrentSettings();
    // Changes a copy of the settings, which then replaces the current ones as a whole.
    settings.Set("download", "write_tags", "false");
    SetCurrentSettings(settings);
    save_path_ = Q(dir_->path()) + QStringLiteral("/untagged.mp3");
    QSignalSpy plain(window_.get(), &MainWindow::downloadFinished);
    QTest::mouseClick(Control<QPushButton>("按钮2"), Qt::LeftButton);
    QVERIFY(plain.wait(20000));
    // Tagging is switched on again before the two checks below, so a failure there does not leave
    // it off for later tests.
    settings.Set("download", "write_tags", "true");
    SetCurrentSettings(settings);
    QCOMPARE(plain.at(0).at(1).toBool(), true);
    // With tagging off, the saved bytes must match the served file exactly.
    QVERIFY(::ambertide::testing::ReadFileBytes(save_path_.toStdString()) ==
            ::ambertide::testing::ReadFileBytes(TaggedSongPath()));
    std::filesystem::remove(TaggedSongPath());
  }

  void eachWindowAnswersOnlyItsOwnDownloads() {
    // The browser profile is shared: the first window must leave the
    // second one's download alone.
    auto second = MakeWindow(config_);
    QSignalSpy applied(second.get(), &MainWindow::searchApplied);
    // This window is not shown at all; its start-up search runs anyway, and it has to finish first
    // or its result would overwrite the link set below.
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
    // Both windows count into the same field, so 2 would mean that the first window had answered
    // the download as well.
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
      // Returns a readable text instead of failing inside the lambda, so QCOMPARE prints it beside
      // the expected value. The first logged request for a path is the one examined.
      if (requests.empty() || !requests[0].contains("via_proxy")) {
        return QStringLiteral("not through the proxy");
      }
      return Q(requests[0]["via_proxy"].get<std::string>());
    };
    // The expected value is the Basic form of the `proxy_user` and `proxy_password` rows in
    // WriteConfig; changing either row means changing all three values here.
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
    // The host name does not resolve, so receiving the 8000 bytes (8 times 1000) at all shows that
    // the browser engine used the proxy.
    QCOMPARE(file.readAll(), QByteArray("proxied-").repeated(1000));
  }

  void commasComeBackInTheBoxesTheClipboardAndTheBrowser() {
    auto* keyword = Control<QLineEdit>("编辑框2");
    // The COMMA route puts a comma into every value that travels through the lookup: the title
    // "a&b[1],c", the artist "x,y", the id "7,8" and the media id "m,1".
    keyword->setText(QStringLiteral("COMMA"));
    QSignalSpy applied(window_.get(), &MainWindow::searchApplied);
    window_->SearchDispatch();
    QVERIFY(applied.wait(15000));
    struct Row {
      QString shown;
      QString expected;
      bool whole;  // else the text only holds `expected`
    } rows[] = {
        {Control<QLineEdit>("编辑框3")->text(), QStringLiteral("a&b[1],c"),
         true},
        {Control<QLineEdit>("编辑框4")->text(), QStringLiteral("x,y"), true},
        {Control<QPlainTextEdit>("编辑框5")->toPlainText(),
         QStringLiteral("/C200m,1.m4a?vkey="), false},
        {Control<QWebEngineView>("超文本浏览框1")->url().toString(),
         QStringLiteral("songid=7,8&"), false},
    };
    for (const Row& row : rows) {
      // Title and artist must match in full. The two addresses also carry the host and other
      // parameters, so they are searched for the piece with the comma.
      QVERIFY2(row.whole ? row.shown == row.expected
                         : row.shown.contains(row.expected),
               qPrintable(row.shown));
    }
    QTest::mouseClick(Control<QPushButton>("按钮3"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             Control<QPlainTextEdit>("编辑框5")->toPlainText());
    // "&#44;" is the HTML entity for a comma; finding it would mean that an escaped comma had
    // reached the user.
    QVERIFY(!QGuiApplication::clipboard()->text().contains(
        QStringLiteral("&#44;")));
    QTest::mouseClick(Control<QPushButton>("按钮4"), Qt::LeftButton);
    QVERIFY(QGuiApplication::clipboard()->text().contains(
        QStringLiteral("songid=7,8&")));
    keyword->setText(QStringLiteral("晚安喵"));
  }

  void suggestedNamesAreSafe() {
    // The slash and the control character are dropped rather than replaced: "a/b" becomes "ab",
    // "c" loses its \x01, and the extension comes from the third argument.
    QCOMPARE(MainWindow::SuggestedFileName(QStringLiteral("a/b"),
                                           QStringLiteral("c\x01"),
                                           QStringLiteral("x.flac")),
             QStringLiteral("ab - c.flac"));
    // With neither title nor artist, the file name in the third argument is used as it is.
    QCOMPARE(MainWindow::SuggestedFileName(QString(), QString(),
                                           QStringLiteral("song.m4a")),
             QStringLiteral("song.m4a"));
    // Without an artist there is no " - ", and without a file name there is no extension.
    QCOMPARE(MainWindow::SuggestedFileName(QStringLiteral("t"), QString(),
                                           QString()),
             QStringLiteral("t"));
  }
};

}  // namespace ambertide

int main(int argc, char** argv) {
  // Has to run before QApplication is created and the browser engine starts, because environment
  // changes made after that may come too late.
  ambertide::PrepareWebEngineEnvironment();
  // Flags given from outside are kept as they are; the default applies when the variable is unset
  // or empty.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  }
  QApplication app(argc, argv);
  // Declared after `app` and so destroyed before it, which matters because widgets must not
  // outlive the QApplication.
  ambertide::MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
