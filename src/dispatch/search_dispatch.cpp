/*
 * Turns the text of a lookup into an ordered list of display steps and plays such a list onto a
 * view. The RunSearch overloads all end in the one taking a ReportingRunner, which does the real
 * work; the other two only adapt their lookup to it. ApplyOutcome is the single place where steps
 * reach the view. SearchDispatch joins both halves for a caller that wants them done in one go.
 */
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

// The host is used only for an unreachable platform and the reason only for a refusal. An unknown
// platform leaves the name blank, and the sentence is still built.
std::string FailureNotice(int platform, LookupStatus status,
                          std::string_view reason, std::string_view host) {
  const PlatformEntry* entry = FindPlatform(platform);
  std::string name = entry != nullptr ? std::string(entry->label) : "";
  if (status == LookupStatus::kUnreachable) {
    return "无法连接" + name + "（" + std::string(host) + "），请检查网络";
  }
  if (status == LookupStatus::kRefused) {
    return name + "拒绝了请求（" + std::string(reason) + "）";
  }
  return std::string(kEmptyNotice);
}

namespace {

// Leaves `found` and the text alone: whether something can be shown is decided by the caller from
// the text.
void TakeReport(SearchOutcome& outcome, const LookupOutcome& report) {
  outcome.status = report.status;
  outcome.reason = report.reason;
  outcome.reasonHost = report.reasonHost;
  outcome.hits = report.hits;
}

std::string Notice(const SearchOutcome& outcome) {
  return FailureNotice(outcome.platform, outcome.status, outcome.reason,
                       outcome.reasonHost);
}

}  // namespace

SearchOutcome RunSearch(int platform, std::string_view keyword,
                        const LookupOptions& options) {
  // Naming ReportingRunner selects the overload that does the work. Capturing `options` by
  // reference is enough, since the lambda is called only before this call returns.
  return RunSearch(platform, keyword,
                   ReportingRunner([&options](int index, std::string_view k) {
                     return RunPlatformLookupReport(index, k, options);
                   }));
}

SearchOutcome RunSearch(int platform, std::string_view keyword,
                        const LookupRunner& lookup) {
  return RunSearch(platform, keyword,
                   ReportingRunner([&lookup](int index, std::string_view k) {
                     // Only the text is known here; RunSearch sets the status to kHit itself when
                     // that text can be shown.
                     LookupOutcome outcome;
                     outcome.text = lookup(index, k);
                     return outcome;
                   }));
}

SearchOutcome RunSearch(int platform, std::string_view keyword,
                        const ReportingRunner& lookup) {
  SearchOutcome outcome;
  outcome.platform = platform;
  outcome.keyword = std::string(keyword);
  // An unknown platform still gets its number and keyword recorded, but no lookup runs and `found`
  // stays false.
  if (FindPlatform(platform) == nullptr) return outcome;
  auto& steps = outcome.steps;
  using T = DisplayStep;

  if (platform == kLyricsPlatform) {
    // The lyrics go into the download-link box as they are; the Kugou hit
    // for the same keyword supplies page, title, singer and cover.
    LookupOutcome lyrics = lookup(kLyricsPlatform, keyword);
    // Must precede the notice below, which is worded from the status, reason and host copied here.
    TakeReport(outcome, lyrics);
    if (lyrics.text.empty()) {
      if (outcome.status == LookupStatus::kHit) {
        outcome.status = LookupStatus::kNoHit;
      }
      steps.push_back({T::kNotice, Notice(outcome)});
    } else {
      steps.push_back({T::kDownloadLink, lyrics.text});
      outcome.found = true;
      outcome.status = LookupStatus::kHit;
    }
    // Runs whether or not lyrics were found. With no lyrics but a Kugou hit, the steps are notice,
    // browser, title, singer, cover, and the search counts as found. Kugou's own reason and hits
    // are not taken over.
    LookupOutcome kugou = lookup(kKugouPlatform, keyword);
    std::vector<std::string> f = SplitResultText(kugou.text);
    // The fields may be indexed only after this check. f[1] is left out because the download-link
    // box belongs to the lyrics.
    if (IsShownResult(f)) {
      steps.push_back({T::kBrowser, Shown(f[0])});
      steps.push_back({T::kTitle, Shown(f[2])});
      steps.push_back({T::kSinger, Shown(f[3])});
      steps.push_back({T::kCover, Shown(f[4])});
      outcome.found = true;
      outcome.status = LookupStatus::kHit;
    }
    return outcome;
  }

  LookupOutcome answer = lookup(platform, keyword);
  TakeReport(outcome, answer);
  std::vector<std::string> f = SplitResultText(answer.text);
  if (!IsShownResult(f, platform == kVideoPlatform)) {
    // A hit the result text cannot carry is no hit for the window.
    if (outcome.status == LookupStatus::kHit) {
      // Only a reported hit is downgraded. An unreachable or refused lookup keeps its status and
      // reason, so the notice can name the cause.
      outcome.status = LookupStatus::kNoHit;
      outcome.reason.clear();
    }
    steps.push_back({T::kNotice, Notice(outcome)});
    return outcome;
  }
  outcome.found = true;
  outcome.status = LookupStatus::kHit;
  if (platform == kVideoPlatform) {
    // The video lookup puts the cover first and the page last.
    steps.push_back({T::kBrowser, Shown(f[4])});
    steps.push_back({T::kTitle, Shown(f[1])});
    steps.push_back({T::kSinger, Shown(f[2])});
    steps.push_back({T::kDownloadLink, Shown(f[3])});
    steps.push_back({T::kCover, Shown(f[0])});
  } else {
    // The usual layout is page, audio, title, singer, cover, the same order as
    // SearchReport::fields.
    steps.push_back({T::kBrowser, Shown(f[0])});
    steps.push_back({T::kDownloadLink, Shown(f[1])});
    steps.push_back({T::kTitle, Shown(f[2])});
    steps.push_back({T::kSinger, Shown(f[3])});
    steps.push_back({T::kCover, Shown(f[4])});
  }
  return outcome;
}

// A box without a step is not touched, so after a search that gives only a notice the view keeps
// what it showed before.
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
        // The call returns the pressed button, so any steps after the notice wait until the box
        // has closed.
        ShowTimedMessage(view, step.value);
        break;
    }
  }
}

void SearchDispatch(SearchView& view, const LookupRunner& lookup) {
  int platform = view.SelectedPlatform();
  // With nothing selected (-1) the keyword is not read and the view stays unchanged.
  if (FindPlatform(platform) == nullptr) return;
  ApplyOutcome(view, RunSearch(platform, view.Keyword(), lookup));
}

int ShowTimedMessage(SearchView& view, std::string_view text, int style,
                     std::string_view title, void* owner, int timeoutMs) {
  TimedMessage message;
  message.text = std::string(text);
  message.style = style;
  message.title = std::string(title);
  // Resolved here because a default argument cannot ask the view.
  message.owner = owner != nullptr ? owner : view.TopLevelWindow();
  message.timeoutMs = timeoutMs;
  // OK is button 1, so both pressing it and the time-out give 0.
  return view.ShowMessageBox(message) - 1;
}

}  // namespace ambertide
