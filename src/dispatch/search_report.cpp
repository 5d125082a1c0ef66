/*
 * Collects the display steps of a search into a plain record and writes such records as JSON.
 * RunSearchReport hands RunSearch a lookup that returns only text and keeps the full lookup
 * outcome on the side, then ReportOf sorts the steps into fields. SongJson builds the part that a
 * whole search and a single hit have in common, and SearchJson adds how the search ended.
 */
#include "dispatch/search_report.h"

#include "dispatch/search_dispatch.h"
#include "text/text.h"

namespace ambertide {
namespace {

using Json = nlohmann::ordered_json;

// The JSON form restores the commas the result text protects (the fields
// are already unescaped otherwise).
std::string ReplaceCommas(const std::string& field) {
  return ReplaceAll(field, "&#44;", ",");
}

// The order must match `values` in SongJson and the field indexes in ReportOf: index 1 is the
// audio address in all three.
constexpr const char* kFieldNames[] = {"page", "audio", "title", "singer",
                                       "cover"};

}  // namespace

SearchReport RunSearchReport(int platform, std::string_view keyword,
                             const LookupOptions& options) {
  LookupOutcome first;
  bool kept = false;
  LookupRunner runner = [&](int index, std::string_view word) {
    LookupOutcome outcome = RunPlatformLookupReport(index, word, options);
    // Copied before `outcome` is moved from below.
    std::string text = outcome.text;
    // The lyrics platform's second lookup (Kugou's) only fills the fields.
    if (!kept) {
      first = std::move(outcome);
      kept = true;
    }
    return text;
  };
  SearchReport report = ReportOf(RunSearch(platform, keyword, runner), platform);
  // Has to follow RunSearch, since `first` is filled only while the runner is being called.
  report.lookup = std::move(first);
  return report;
}

// The download-link step of the lyrics platform holds the lyrics, so audio() stays empty there. A
// notice does not rule out a hit: `noticed` and `found` can both be true when only Kugou answered.
SearchReport ReportOf(const SearchOutcome& outcome, int platform) {
  SearchReport report;
  report.platform = platform;
  for (const DisplayStep& step : outcome.steps) {
    switch (step.target) {
      case DisplayStep::kBrowser:
        report.fields[0] = step.value;
        break;
      case DisplayStep::kDownloadLink:
        (platform == kLyricsPlatform ? report.lyrics : report.fields[1]) =
            step.value;
        break;
      case DisplayStep::kTitle:
        report.fields[2] = step.value;
        break;
      case DisplayStep::kSinger:
        report.fields[3] = step.value;
        break;
      case DisplayStep::kCover:
        report.fields[4] = step.value;
        break;
      case DisplayStep::kNotice:
        report.noticed = true;
        break;
    }
  }
  report.found = outcome.found;
  return report;
}

SongInfo SearchReport::song() const {
  SongInfo song;
  song.pageUrl = fields[0];
  song.audioUrl = fields[1];
  song.title = fields[2];
  song.singer = fields[3];
  song.coverUrl = fields[4];
  return song;
}

Json SongJson(int platform, const SongInfo& song, const std::string& lyrics) {
  // An ordered object, so the keys come out in the order they are added here, platform first.
  Json object;
  object["platform"] = platform;
  const std::string* values[] = {&song.pageUrl, &song.audioUrl, &song.title,
                                 &song.singer, &song.coverUrl};
  for (int f = 0; f < 5; ++f) {
    object[kFieldNames[f]] = ReplaceCommas(*values[f]);
  }
  // For other platforms the key is absent rather than empty. Lyrics are passed on as they are,
  // without the comma replacement.
  if (platform == kLyricsPlatform) object["lyrics"] = lyrics;
  return object;
}

Json SearchJson(const SearchReport& report) {
  Json object = SongJson(report.platform, report.song(), report.lyrics);
  // The two can differ for the lyrics platform: a Kugou hit makes the status a hit while the
  // reason is still the lyrics lookup's.
  object["status"] = LookupStatusName(report.status());
  object["reason"] = report.lookup.reason;
  return object;
}

Json HitJson(int platform, const Hit& hit) {
  return SongJson(platform, hit.song, hit.lyrics);
}

std::string JsonText(const Json& value) {
  // An indent of -1 puts everything on one line, and false leaves non-ASCII text unescaped. The
  // default error handler would throw on invalid UTF-8.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ambertide
