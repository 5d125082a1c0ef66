// The program's only window. Its controls carry the object names of the
// original layout ("组合框1", "编辑框2", ...), at the same places.
#ifndef AMBERTIDE_APP_MAIN_WINDOW_H_
#define AMBERTIDE_APP_MAIN_WINDOW_H_

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "dispatch/search_dispatch.h"
#include "dispatch/update_check.h"
#include "download/tagger.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWebEngineDownloadRequest;
class QWebEngineView;

namespace ambertide {

// What tests replace: dialogs that would wait for a person.
struct MainWindowHooks {
  // Picks where a download goes, from the suggested file name; "" cancels.
  std::function<QString(const QString& suggested)> chooseSavePath;
  // Shows the update check's box; returns QMessageBox::Yes, No or Ok.
  std::function<int(const QString& text, bool offer)> versionBox;
  // Opens an address in the desktop's browser.
  std::function<void(const QUrl&)> openUrl;
  int noticeTimeoutMs = 5000;
  // An explicit settings file, as the command line's --config.
  QString configFile;
};

class MainWindow : public QWidget, public SearchView {
  Q_OBJECT

 public:
  using Hooks = MainWindowHooks;

  explicit MainWindow(Hooks hooks = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The handlers of the original event table.
  void StartUp();
  void SearchDispatch();
  void ClearKeyword();
  void RestoreKeyword();
  void CopyDownloadLink();
  void CopyMusicLink();
  void SaveDownload();
  void OpenReleasePost();
  void CheckVersion();
  void ResizeBrowser();

  // SearchView, on the UI thread.
  int SelectedPlatform() const override;
  std::string Keyword() const override;
  void SetBrowserAddress(const std::string& url) override;
  void SetDownloadLink(const std::string& text) override;
  void SetTitle(const std::string& text) override;
  void SetSinger(const std::string& text) override;
  void ShowCover(const std::string& url) override;
  int ShowMessageBox(const TimedMessage& message) override;
  void* TopLevelWindow() const override;

  const UpdateChecker& updateChecker() const { return update_checker_; }

  // "title - singer.ext" by the rules `get` uses too ("download" when
  // nothing usable is left).
  static QString SuggestedFileName(const QString& title, const QString& singer,
                                   const QString& fileName);

 signals:
  void searchApplied();
  void coverShown(bool ok);
  void downloadProgress(qint64 received, qint64 total);
  void downloadFinished(const QString& path, bool ok);
  void versionChecked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildControls();
  void BuildBrowsers();
  // A finished search and what its lookups knew beyond the boxes.
  struct FoundSearch {
    SearchOutcome outcome;
    std::string album;
    std::string lyrics;
  };
  void ShowSearchOutcome(FoundSearch found);
  void OnDownloadRequested(QWebEngineDownloadRequest* download);
  // Writes the tags into a finished download, then says "已保存".
  void FinishSave(const QString& path, SongTags tags, int platform,
                  const std::string& keyword);
  void ShowVersionOutcome(UpdateChecker::Outcome outcome);
  void SetBrowserEmulation(int level);
  void ApplyStoredSkin();
  void ApplyProxySetting();

  Hooks hooks_;
  QComboBox* skin_list_ = nullptr;              // 组合框1
  QCheckBox* aero_box_ = nullptr;               // 选择框1
  QPushButton* release_button_ = nullptr;       // 按钮5
  QPushButton* version_button_ = nullptr;       // 按钮6
  QComboBox* platform_list_ = nullptr;          // 组合框2
  QLineEdit* keyword_box_ = nullptr;            // 编辑框2
  QPushButton* search_button_ = nullptr;        // 按钮1
  QLabel* picture_box_ = nullptr;               // 图片框1
  QLineEdit* title_box_ = nullptr;              // 编辑框3
  QLineEdit* singer_box_ = nullptr;             // 编辑框4
  QPlainTextEdit* link_box_ = nullptr;          // 编辑框5
  QPushButton* copy_link_button_ = nullptr;     // 按钮3
  QPushButton* save_button_ = nullptr;          // 按钮2
  QPushButton* copy_page_button_ = nullptr;     // 按钮4
  QWebEngineView* page_browser_ = nullptr;      // 超文本浏览框1
  QWebEngineView* download_browser_ = nullptr;  // 超文本浏览框2
  QProgressBar* download_progress_ = nullptr;
  QUrl pending_page_;
  // What the shown hit carries beside the boxes, for the saved file's tags.
  int shown_platform_ = -1;  // the search the boxes show
  std::string shown_keyword_;
  std::string hit_album_;
  std::string hit_lyrics_;
  std::string cover_bytes_;  // the picture shown, as fetched
  int search_serial_ = 0;
  int cover_serial_ = 0;
  bool version_check_running_ = false;
  bool notice_open_ = false;
  // The newest search that ended while a notice was open.
  std::optional<FoundSearch> pending_outcome_;
  UpdateChecker update_checker_;
};

// Chromium's sandbox refuses to start as root; it is turned off only then.
void PrepareWebEngineEnvironment();

}  // namespace ambertide

#endif  // AMBERTIDE_APP_MAIN_WINDOW_H_
