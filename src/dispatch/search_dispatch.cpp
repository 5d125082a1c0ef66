#include "dispatch/search_dispatch.h"

#include "lookups/platform_table.h"
#include "lookups/result_text.h"
#include "sharecode/escape.h"

namespace ambertide {
namespace {

// Commas come back too: the protection only serves the split, and a title or
// an address must reach its box, the clipboard and the browser as it is.
std::string Shown(const std::string& field) {
  return UnescapeField(field, true);
}

}  // namespace

std::string RunTableLookup(int platform, std::string_view keyword) {
  return RunPlatformLookup(platform, keyword);
}

SearchOutcome RunSearch(int platform, std::string_view keyword,
                        const LookupRunner& lookup) {
  SearchOutcome outcome;
  outcome.platform = platform;
  outcome.keyword = std::string(keyword);
  if (FindPlatform(platform) == nullptr) return outcome;
  auto& steps = outcome.steps;
  using T = DisplayStep;

  if (platform == kLyricsPlatform) {
    // The lyrics go into the download-link box as they are; the Kugou hit
    // for the same keyword supplies page, title, singer and cover.
    std::string lyrics = lookup(kLyricsPlatform, keyword);
    if (lyrics.empty()) {
      steps.push_back({T::kNotice, std::string(kEmptyNotice)});
    } else {
      steps.push_back({T::kDownloadLink, lyrics});
      outcome.found = true;
    }
    std::vector<std::string> f =
        SplitResultText(lookup(kKugouPlatform, keyword));
    if (IsShownResult(f)) {
      steps.push_back({T::kBrowser, Shown(f[0])});
      steps.push_back({T::kTitle, Shown(f[2])});
      steps.push_back({T::kSinger, Shown(f[3])});
      steps.push_back({T::kCover, Shown(f[4])});
      outcome.found = true;
    }
    return outcome;
  }

  std::vector<std::string> f = SplitResultText(lookup(platform, keyword));
  if (!IsShownResult(f, platform == kVideoPlatform)) {
    steps.push_back({T::kNotice, std::string(kEmptyNotice)});
    return outcome;
  }
  outcome.found = true;
  if (platform == kVideoPlatform) {
    // The video lookup puts the cover first and the page last.
    steps.push_back({T::kBrowser, Shown(f[4])});
    steps.push_back({T::kTitle, Shown(f[1])});
    steps.push_back({T::kSinger, Shown(f[2])});
    steps.push_back({T::kDownloadLink, Shown(f[3])});
    steps.push_back({T::kCover, Shown(f[0])});
  } else {
    steps.push_back({T::kBrowser, Shown(f[0])});
    steps.push_back({T::kDownloadLink, Shown(f[1])});
    steps.push_back({T::kTitle, Shown(f[2])});
    steps.push_back({T::kSinger, Shown(f[3])});
    steps.push_back({T::kCover, Shown(f[4])});
  }
  return outcome;
}

void ApplyOutcome(SearchView& view, const SearchOutcome& outcome) {
  for (const DisplayStep& step : outcome.steps) {
    switch (step.target) {
      case DisplayStep::kBrowser:
        view.SetBrowserAddress(step.value);
        break;
      case DisplayStep::kDownloadLink:
        view.SetDownloadLink(step.value);
        break;
      case DisplayStep::kTitle:
        view.SetTitle(step.value);
        break;
      case DisplayStep::kSinger:
        view.SetSinger(step.value);
        break;
      case DisplayStep::kCover:
        view.ShowCover(step.value);
        break;
      case DisplayStep::kNotice:
        ShowTimedMessage(view, step.value);
        break;
    }
  }
}

void SearchDispatch(SearchView& view, const LookupRunner& lookup) {
  int platform = view.SelectedPlatform();
  if (FindPlatform(platform) == nullptr) return;
  ApplyOutcome(view, RunSearch(platform, view.Keyword(), lookup));
}

int ShowTimedMessage(SearchView& view, std::string_view text, int style,
                     std::string_view title, void* owner, int timeoutMs) {
  TimedMessage message;
  message.text = std::string(text);
  message.style = style;
  message.title = std::string(title);
  message.owner = owner != nullptr ? owner : view.TopLevelWindow();
  message.timeoutMs = timeoutMs;
  return view.ShowMessageBox(message) - 1;
}

}  // namespace ambertide
