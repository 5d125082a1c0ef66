#include "app/main_window.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>

#include "app/skins.h"
#include "dispatch/startup.h"
#include "app/welcome_page.h"
#include "config/settings.h"
#include "download/companion_lyrics.h"
#include "download/file_name.h"
#include "download/tagger.h"
#include "lookups/lookup_support.h"
#include "lookups/platform_table.h"
#include "web/http_client.h"

#if defined(__unix__)
#include <unistd.h>
#endif

namespace ambertide {
namespace {

const QString kKeywordPlaceholder = QStringLiteral("晚安喵");
// Shown instead of saving an address that is not http or https.
constexpr std::string_view kNotAWebAddress = "只能保存 http 或 https 地址";

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Settings the window keeps for itself (skin, Aero, browser emulation), in
// a file of their own beside the user's settings, which stay untouched.
QSettings& WindowState() {
  static QSettings* settings =
      new QSettings(QSettings::IniFormat, QSettings::UserScope,
                    QStringLiteral("ambertide"), QStringLiteral("window"));
  return *settings;
}

// The object above is never destroyed, so each write goes to disk at once:
// a choice made just before the window closes is not lost.
void StoreWindowState(const QString& key, const QVariant& value) {
  WindowState().setValue(key, value);
  WindowState().sync();
}

template <typename Widget>
Widget* Place(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int x,
                    int y, int w, int h) {
  auto* button = Place<QPushButton>(parent, name, x, y, w, h);
  button->setText(QString::fromUtf8(text));
  return button;
}

QLabel* HintLabel(QWidget* parent, const char* name, const char* text, int x,
                  int y, int w, int h) {
  auto* label = Place<QLabel>(parent, name, x, y, w, h);
  label->setText(QString::fromUtf8(text));
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

}  // namespace

void PrepareWebEngineEnvironment() {
#if defined(__unix__)
  if (geteuid() == 0 &&
      qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
#endif
}

MainWindow::MainWindow(Hooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)) {
  if (!hooks_.chooseSavePath) {
    hooks_.chooseSavePath = [this](const QString& suggested) {
      return QFileDialog::getSaveFileName(this, QStringLiteral("保存"),
                                          QDir::home().filePath(suggested));
    };
  }
  if (!hooks_.versionBox) {
    hooks_.versionBox = [](const QString& text, bool offer) {
      QMessageBox box(
          QMessageBox::NoIcon,
          QString::fromUtf8(kVersionCaption.data(),
                            static_cast<int>(kVersionCaption.size())),
          text, offer ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
      box.setWindowModality(Qt::ApplicationModal);
      return box.exec();
    };
  }
  if (!hooks_.openUrl) {
    hooks_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  }
  setObjectName(QStringLiteral("MainWindow"));
  setGeometry(50, 50, 946, 412);
  BuildControls();
  // The start-up search goes out before the browser engine starts.
  StartUp();
  BuildBrowsers();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
  skin_list_ = Place<QComboBox>(this, "组合框1", 8, 8, 64, 20);
  skin_list_->addItems(SkinNames());
  aero_box_ = Place<QCheckBox>(this, "选择框1", 80, 8, 48, 16);
  aero_box_->setText(QStringLiteral("Aero"));
  release_button_ = Button(this, "按钮5", "发布帖", 144, 8, 56, 16);
  version_button_ = Button(this, "按钮6", "检查版本", 144, 32, 56, 16);
  HintLabel(this, "透明标签1", "1、选择你要使用的功能", 8, 32, 192, 16);
  platform_list_ = Place<QComboBox>(this, "组合框2", 8, 56, 104, 20);
  platform_list_->setEditable(false);
  for (const PlatformEntry& entry : Platforms()) {
    platform_list_->addItem(QString::fromUtf8(
        entry.label.data(), static_cast<int>(entry.label.size())));
  }
  platform_list_->setCurrentIndex(0);
  HintLabel(this, "透明标签3", "2、输入你要提交的内容，点击搜索", 8, 80, 192,
            16);
  keyword_box_ = Place<QLineEdit>(this, "编辑框2", 8, 104, 120, 24);
  keyword_box_->setText(kKeywordPlaceholder);
  keyword_box_->installEventFilter(this);
  search_button_ = Button(this, "按钮1", "搜索", 136, 104, 56, 24);
  HintLabel(this, "透明标签2", "3、结果符合请点保存", 8, 136, 192, 16);
  picture_box_ = Place<QLabel>(this, "图片框1", 8, 160, 88, 80);
  picture_box_->setAlignment(Qt::AlignCenter);
  title_box_ = Place<QLineEdit>(this, "编辑框3", 104, 160, 72, 24);
  singer_box_ = Place<QLineEdit>(this, "编辑框4", 104, 192, 96, 48);
  link_box_ = Place<QPlainTextEdit>(this, "编辑框5", 8, 248, 184, 64);
  copy_link_button_ = Button(this, "按钮3", "复制下载链接", 8, 320, 88, 24);
  save_button_ = Button(this, "按钮2", "保存", 112, 328, 80, 40);
  QFont bold = save_button_->font();
  bold.setBold(true);
  save_button_->setFont(bold);
  copy_page_button_ = Button(this, "按钮4", "复制音乐链接", 8, 352, 88, 24);

  connect(search_button_, &QPushButton::clicked, this,
          [this] { SearchDispatch(); });
  connect(copy_link_button_, &QPushButton::clicked, this,
          [this] { CopyDownloadLink(); });
  connect(copy_page_button_, &QPushButton::clicked, this,
          [this] { CopyMusicLink(); });
  connect(save_button_, &QPushButton::clicked, this,
          [this] { SaveDownload(); });
  connect(release_button_, &QPushButton::clicked, this,
          [this] { OpenReleasePost(); });
  connect(version_button_, &QPushButton::clicked, this,
          [this] { CheckVersion(); });
  connect(skin_list_, &QComboBox::activated, this, [this](int index) {
    QString name = skin_list_->itemText(index);
    StoreWindowState(QStringLiteral("skin"), name);
    ApplySkin(name);
  });
  connect(aero_box_, &QCheckBox::clicked, this, [this](bool on) {
    StoreWindowState(QStringLiteral("aero"), on);
    ApplyAero(this, on);
  });
}

void MainWindow::BuildBrowsers() {
  page_browser_ =
      Place<QWebEngineView>(this, "超文本浏览框1", 208, 8, 720, 360);
  // The small browser only receives downloads; it keeps its place but stays
  // hidden, so that no blank strip covers the page. The progress bar takes
  // its place while a download runs.
  download_browser_ =
      Place<QWebEngineView>(this, "超文本浏览框2", 240, 48, 192, 24);
  download_browser_->hide();
  download_progress_ = Place<QProgressBar>(this, "下载进度", 240, 48, 192, 24);
  download_progress_->hide();
  if (!pending_page_.isEmpty()) {
    page_browser_->setUrl(pending_page_);
  } else {
    QString home = Q(Setting("urls", "home_page"));
    if (home.isEmpty()) {
      page_browser_->setHtml(WelcomePageHtml());
    } else {
      page_browser_->setUrl(QUrl::fromUserInput(home));
    }
  }
  for (QWebEngineView* view : {page_browser_, download_browser_}) {
    connect(view->page(), &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* auth, const QString&) {
              auth->setUser(Q(Setting("network", "proxy_user")));
              auth->setPassword(Q(Setting("network", "proxy_password")));
            });
  }
  connect(download_browser_->page()->profile(),
          &QWebEngineProfile::downloadRequested, this,
          &MainWindow::OnDownloadRequested);
}

void MainWindow::StartUp() {
  std::string warning;
  PrepareProcess(S(hooks_.configFile), &warning);
  if (!warning.empty()) qWarning("%s", warning.c_str());
  setWindowTitle(Q(Setting("window", "caption")));
  ApplyProxySetting();
  ApplyStoredSkin();
  SetBrowserEmulation(4);
  SearchDispatch();
}

void MainWindow::ApplyProxySetting() {
  // The browsers' downloads go through the same proxy as the lookups.
  QString proxy = Q(Setting("network", "proxy"));
  int colon = static_cast<int>(proxy.lastIndexOf(QLatin1Char(':')));
  if (proxy.isEmpty() || colon <= 0) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return;
  }
  // The browser engine ignores the application proxy while the system's
  // configuration is in use.
  QNetworkProxyFactory::setUseSystemConfiguration(false);
  QNetworkProxy::setApplicationProxy(
      QNetworkProxy(QNetworkProxy::HttpProxy, proxy.left(colon),
                    static_cast<quint16>(proxy.mid(colon + 1).toUInt()),
                    Q(Setting("network", "proxy_user")),
                    Q(Setting("network", "proxy_password"))));
}

void MainWindow::ApplyStoredSkin() {
  QString skin = WindowState()
                     .value(QStringLiteral("skin"), QStringLiteral("默认"))
                     .toString();
  int index = skin_list_->findText(skin);
  skin_list_->setCurrentIndex(
      index < 0 ? skin_list_->findText(QStringLiteral("默认")) : index);
  ApplySkin(skin_list_->currentText());
  bool aero = WindowState().value(QStringLiteral("aero"), false).toBool();
  aero_box_->setChecked(aero);
  ApplyAero(this, aero);
}

void MainWindow::SetBrowserEmulation(int level) {
  int value = level == 1 ? 8000 : level == 2 ? 9000 : level == 3 ? 9999 : 10001;
  QString program =
      QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  for (const char* key :
       {"Software\\Microsoft\\Internet "
        "Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION\\",
        "Software\\Microsoft\\Internet "
        "Explorer\\Main\\FeatureControl\\FEATURE_GPU_RENDERING\\"}) {
    QString name = QString::fromUtf8(key) + program;
    // Written once; later starts find the same value and touch no disk.
    if (WindowState().value(name).toInt() != value) {
      StoreWindowState(name, value);
    }
  }
}

void MainWindow::SearchDispatch() {
  int platform = SelectedPlatform();
  if (FindPlatform(platform) == nullptr) return;
  std::string keyword = Keyword();
  int serial = ++search_serial_;
  using Found = FoundSearch;
  auto* watcher = new QFutureWatcher<Found>(this);
  connect(watcher, &QFutureWatcher<Found>::finished, this,
          [this, watcher, serial] {
            watcher->deleteLater();
            // Only the newest search is shown; older ones are dropped.
            if (serial != search_serial_) return;
            ShowSearchOutcome(watcher->result());
          });
  watcher->setFuture(QtConcurrent::run([platform, keyword] {
    Found found;
    // The lyrics search runs two lookups; each may add what it knows.
    found.outcome = RunSearch(
        platform, keyword, [&found](int index, std::string_view text) {
          LookupOutcome lookup = RunPlatformLookupReport(index, text);
          for (const Hit& hit : lookup.hits) {
            if (found.album.empty()) found.album = hit.album;
            if (found.lyrics.empty()) found.lyrics = hit.lyrics;
          }
          return lookup;
        });
    return found;
  }));
}

void MainWindow::ShowSearchOutcome(FoundSearch found) {
  // A search that ends while a notice is open waits for it to close, so
  // that boxes never stack; only the newest one waits.
  if (notice_open_) {
    pending_outcome_ = std::move(found);
    return;
  }
  QPointer<MainWindow> alive(this);
  shown_platform_ = found.outcome.platform;
  shown_keyword_ = found.outcome.keyword;
  hit_album_ = found.album;
  hit_lyrics_ = found.lyrics;
  // The steps after a notice wait for it to close.
  ApplyOutcome(*this, found.outcome);
  if (!alive) return;
  emit searchApplied();
  if (pending_outcome_) {
    FoundSearch next = std::move(*pending_outcome_);
    pending_outcome_.reset();
    ShowSearchOutcome(std::move(next));
  }
}

void MainWindow::ClearKeyword() { keyword_box_->clear(); }

void MainWindow::RestoreKeyword() {
  if (keyword_box_->text().isEmpty())
    keyword_box_->setText(kKeywordPlaceholder);
}

void MainWindow::CopyDownloadLink() {
  QGuiApplication::clipboard()->setText(link_box_->toPlainText());
}

void MainWindow::CopyMusicLink() {
  QGuiApplication::clipboard()->setText(page_browser_->url().toString());
}

QString MainWindow::SuggestedFileName(const QString& title,
                                      const QString& singer,
                                      const QString& fileName) {
  QString name = Q(SaveFileName(S(title), S(singer), S(fileName)));
  return name.isEmpty() ? QStringLiteral("download") : name;
}

void MainWindow::SaveDownload() {
  QString text = link_box_->toPlainText().trimmed();
  if (text.isEmpty()) {
    download_browser_->setUrl(QUrl());
    return;
  }
  QUrl url = QUrl::fromUserInput(text);
  if (!url.isValid()) return;
  // Only web addresses are saved: never a local file or a script.
  if (!IsWebAddress(url.toString(QUrl::FullyEncoded).toStdString())) {
    ShowTimedMessage(*this, kNotAWebAddress);
    emit downloadFinished(QString(), false);
    return;
  }
  download_browser_->page()->download(url);
}

void MainWindow::OnDownloadRequested(QWebEngineDownloadRequest* download) {
  // Every window shares the profile: each answers only its own browsers.
  QWebEnginePage* page = download->page();
  if (page != nullptr && page != download_browser_->page() &&
      page != page_browser_->page()) {
    return;
  }
  QString suggested = SuggestedFileName(title_box_->text(), singer_box_->text(),
                                        download->downloadFileName());
  QString path = hooks_.chooseSavePath(suggested);
  if (path.isEmpty()) {
    download->cancel();
    ShowTimedMessage(*this, "下载已取消");
    emit downloadFinished(QString(), false);
    return;
  }
  // The tags describe the song shown when the download began.
  SongTags tags;
  tags.title = S(title_box_->text());
  tags.artists = SplitSingers(S(singer_box_->text()));
  tags.album = hit_album_;
  tags.lyrics = hit_lyrics_;
  tags.cover = cover_bytes_;
  int platform = shown_platform_;
  std::string keyword = shown_keyword_;
  QFileInfo target(path);
  download->setDownloadDirectory(target.absolutePath());
  download->setDownloadFileName(target.fileName());
  download_progress_->setRange(0, 0);
  download_progress_->setValue(0);
  download_progress_->show();
  download_progress_->raise();
  connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this,
          [this, download] {
            qint64 total = download->totalBytes();
            qint64 received = download->receivedBytes();
            if (total > 0) {
              download_progress_->setRange(0, 1000);
              download_progress_->setValue(
                  static_cast<int>(received * 1000 / total));
            }
            emit downloadProgress(received, total);
          });
  connect(
      download, &QWebEngineDownloadRequest::stateChanged, this,
      [this, download, path, tags, platform,
       keyword](QWebEngineDownloadRequest::DownloadState state) {
        if (state == QWebEngineDownloadRequest::DownloadCompleted) {
          download_progress_->hide();
          emit downloadProgress(download->receivedBytes(),
                                download->totalBytes());
          FinishSave(path, tags, platform, keyword);
        } else if (state == QWebEngineDownloadRequest::DownloadCancelled ||
                   state == QWebEngineDownloadRequest::DownloadInterrupted) {
          download_progress_->hide();
          std::string reason =
              state == QWebEngineDownloadRequest::DownloadCancelled
                  ? std::string("下载已取消")
                  : "下载失败：" + S(download->interruptReasonString());
          ShowTimedMessage(*this, reason);
          emit downloadFinished(path, false);
        }
      });
  download->accept();
}

void MainWindow::FinishSave(const QString& path, SongTags tags, int platform,
                            const std::string& keyword) {
  auto announce = [this, path](const std::string& warning) {
    std::string text = "已保存：" + S(path);
    if (!warning.empty()) text += "\n" + warning;
    ShowTimedMessage(*this, text);
    emit downloadFinished(path, true);
  };
  if (!TaggingEnabled()) {
    announce(std::string());
    return;
  }
  // Tagging may rewrite the whole file; it runs off the UI thread.
  auto* watcher = new QFutureWatcher<TagOutcome>(this);
  connect(watcher, &QFutureWatcher<TagOutcome>::finished, this,
          [watcher, announce] {
            watcher->deleteLater();
            announce(watcher->result().warning);
          });
  std::string file = S(path);
  watcher->setFuture(QtConcurrent::run([file, tags, platform, keyword] {
    SongTags complete = tags;
    if (complete.lyrics.empty()) {
      complete.lyrics = CompanionLyrics(platform, keyword);
    }
    return WriteSongTags(file, complete);
  }));
}

void MainWindow::OpenReleasePost() {
  QString address = Q(Setting("urls", "release_post"));
  if (!address.isEmpty()) hooks_.openUrl(QUrl::fromUserInput(address));
}

void MainWindow::CheckVersion() {
  if (version_check_running_) return;
  if (update_checker_.remoteVersion() != 0) {
    ShowVersionOutcome(update_checker_.Compare(kLocalVersion));
    return;
  }
  // The pages are asked off the UI thread; the window stays usable. The
  // worker asks with a checker of its own and touches nothing of the
  // window, which may be closed before it ends: its answer is taken over
  // only by a watcher the window still owns.
  version_check_running_ = true;
  auto* watcher = new QFutureWatcher<UpdateChecker>(this);
  connect(watcher, &QFutureWatcher<UpdateChecker>::finished, this,
          [this, watcher] {
            watcher->deleteLater();
            version_check_running_ = false;
            update_checker_ = watcher->result();
            ShowVersionOutcome(update_checker_.Compare(kLocalVersion));
          });
  watcher->setFuture(QtConcurrent::run([] {
    UpdateChecker checker;
    checker.FetchRemoteVersion();
    return checker;
  }));
}

void MainWindow::ShowVersionOutcome(UpdateChecker::Outcome outcome) {
  if (outcome == UpdateChecker::Outcome::kNoUpdate) {
    hooks_.versionBox(Q(std::string(kNoUpdateText)), false);
  } else if (hooks_.versionBox(
                 Q(UpdateOfferText(update_checker_.remoteVersion(),
                                   kLocalVersion)),
                 true) == QMessageBox::Yes) {
    OpenReleasePost();
  }
  emit versionChecked();
}

void MainWindow::ResizeBrowser() {
  if (page_browser_ == nullptr || isMinimized()) return;
  if (isMaximized()) {
    page_browser_->setGeometry(208, 8, width() - 212, height() - 4);
  } else {
    page_browser_->setGeometry(208, 8, 720, 360);
  }
}

int MainWindow::SelectedPlatform() const {
  return platform_list_->currentIndex();
}

std::string MainWindow::Keyword() const { return S(keyword_box_->text()); }

void MainWindow::SetBrowserAddress(const std::string& url) {
  QUrl address(Q(url));
  if (page_browser_ == nullptr) {
    pending_page_ = address;
    return;
  }
  page_browser_->setUrl(address);
}

void MainWindow::SetDownloadLink(const std::string& text) {
  link_box_->setPlainText(Q(text));
}

void MainWindow::SetTitle(const std::string& text) {
  title_box_->setText(Q(text));
}

void MainWindow::SetSinger(const std::string& text) {
  singer_box_->setText(Q(text));
}

void MainWindow::ShowCover(const std::string& url) {
  int serial = ++cover_serial_;
  cover_bytes_.clear();
  if (url.empty() || !IsWebAddress(url)) {
    picture_box_->clear();
    emit coverShown(false);
    return;
  }
  auto* watcher = new QFutureWatcher<QByteArray>(this);
  connect(watcher, &QFutureWatcher<QByteArray>::finished, this,
          [this, watcher, serial] {
            watcher->deleteLater();
            if (serial != cover_serial_) return;
            QImage image;
            bool ok = image.loadFromData(watcher->result());
            // Kept as it came, for the tags of a saved file.
            cover_bytes_ = ok ? watcher->result().toStdString() : std::string();
            if (ok) {
              picture_box_->setPixmap(QPixmap::fromImage(
                  image.scaled(picture_box_->size(), Qt::KeepAspectRatio,
                               Qt::SmoothTransformation)));
            } else {
              picture_box_->clear();
            }
            emit coverShown(ok);
          });
  watcher->setFuture(QtConcurrent::run([url] {
    std::string bytes = HttpGetBytes(url, 10);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }));
}

int MainWindow::ShowMessageBox(const TimedMessage& message) {
  // One notice at a time; another one meanwhile is not stacked on it.
  if (notice_open_) return 1;
  // Modal to the window, and back only when it closes; the window goes on
  // painting and the searches on running meanwhile.
  QPointer<QMessageBox> box =
      new QMessageBox(QMessageBox::NoIcon, Q(message.title), Q(message.text),
                      QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("timedNotice"));
  box->setWindowModality(Qt::WindowModal);
  int timeout =
      message.timeoutMs == 5000 ? hooks_.noticeTimeoutMs : message.timeoutMs;
  QTimer::singleShot(timeout, box, &QMessageBox::accept);
  QPointer<MainWindow> alive(this);
  notice_open_ = true;
  box->exec();
  if (!alive) return 1;
  notice_open_ = false;
  delete box;
  return 1;
}

void* MainWindow::TopLevelWindow() const { return window(); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == keyword_box_) {
    // A popup (the box's own context menu) or another window taking focus
    // for a while is no visit to the box: what it holds stays.
    auto passing = [event] {
      Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      return reason == Qt::PopupFocusReason ||
             reason == Qt::ActiveWindowFocusReason;
    };
    if (event->type() == QEvent::FocusIn) {
      if (!passing()) ClearKeyword();
    } else if (event->type() == QEvent::FocusOut) {
      if (!passing()) RestoreKeyword();
    } else if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        SearchDispatch();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ResizeBrowser();
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) ResizeBrowser();
}

}  // namespace ambertide
