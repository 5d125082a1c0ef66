// The one routine behind every search: run the chosen platform's lookup and
// put the fields of its answer into the window. No Qt here: the window
// implements SearchView, and the tests use a fake one.
#ifndef AMBERTIDE_DISPATCH_SEARCH_DISPATCH_H_
#define AMBERTIDE_DISPATCH_SEARCH_DISPATCH_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lookups/platform_table.h"

namespace ambertide {

struct TimedMessage {
  std::string text;
  int style = 0;  // one OK button, no icon
  std::string title = "友情提醒";
  void* owner = nullptr;  // the top-level window the box belongs to
  int timeoutMs = 5000;
};

class SearchView {
 public:
  virtual ~SearchView() = default;
  // The selected item of the platform list; -1 for none.
  virtual int SelectedPlatform() const = 0;
  virtual std::string Keyword() const = 0;
  virtual void SetBrowserAddress(const std::string& url) = 0;
  virtual void SetDownloadLink(const std::string& text) = 0;
  virtual void SetTitle(const std::string& text) = 0;
  virtual void SetSinger(const std::string& text) = 0;
  // Fetches the picture at `url` and shows it (empty on any failure).
  virtual void ShowCover(const std::string& url) = 0;
  // Shows a message box that closes by itself after its time-out; returns
  // the button pressed (1 for OK, also when the time-out closed it).
  virtual int ShowMessageBox(const TimedMessage& message) = 0;
  // The program's own visible top-level window, or nullptr.
  virtual void* TopLevelWindow() const = 0;
};

// What a search found, as the steps that put it into the window.
struct DisplayStep {
  enum Target { kBrowser, kDownloadLink, kTitle, kSinger, kCover, kNotice };
  Target target;
  std::string value;
};

struct SearchOutcome {
  int platform = -1;
  std::string keyword;
  std::vector<DisplayStep> steps;  // in the order they are applied
  bool found = false;              // at least one hit was shown
  // How the lookup ended; for the lyrics, the lyrics lookup's end unless
  // the Kugou lookup found what the lyrics lookup did not.
  LookupStatus status = LookupStatus::kNoHit;
  std::string reason;
  std::string reasonHost;
  std::vector<Hit> hits;  // the platform's own lookup's hits, chosen first
};

using LookupRunner = std::function<std::string(int, std::string_view)>;
// A lookup that reports how it ended beside its text.
using ReportingRunner =
    std::function<LookupOutcome(int, std::string_view)>;

inline constexpr std::string_view kEmptyNotice = "结果为空，请换个搜索词";

// The notice for a search that found nothing: kEmptyNotice for no hit;
// for a platform that could not be reached or refused, that.
std::string FailureNotice(int platform, LookupStatus status,
                          std::string_view reason, std::string_view host);

// Runs the lookup(s) for one search and decides what is shown; touches no
// window, so it may run on a worker thread. A platform outside 0..13 gives
// no step at all. The table's lookups run with `options`.
SearchOutcome RunSearch(int platform, std::string_view keyword,
                        const LookupOptions& options = {});
SearchOutcome RunSearch(int platform, std::string_view keyword,
                        const ReportingRunner& lookup);
// With a lookup that gives only its text: a hit or no hit.
SearchOutcome RunSearch(int platform, std::string_view keyword,
                        const LookupRunner& lookup);

// Applies the steps to the view, in order.
void ApplyOutcome(SearchView& view, const SearchOutcome& outcome);

// Reads the view, searches and shows the result, all at once.
void SearchDispatch(SearchView& view, const LookupRunner& lookup);

// The timed notice: title "友情提醒", style 0, 5000 ms and the view's
// top-level window unless given. Returns the box's answer minus 1.
int ShowTimedMessage(SearchView& view, std::string_view text, int style = 0,
                     std::string_view title = "友情提醒", void* owner = nullptr,
                     int timeoutMs = 5000);

}  // namespace ambertide

#endif  // AMBERTIDE_DISPATCH_SEARCH_DISPATCH_H_
