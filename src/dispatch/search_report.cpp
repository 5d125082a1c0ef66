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

constexpr const char* kFieldNames[] = {"page", "audio", "title", "singer",
                                       "cover"};

}  // namespace

SearchReport RunSearchReport(int platform, std::string_view keyword,
                             const LookupOptions& options) {
  SearchReport report;
  report.platform = platform;
  bool kept = false;
  LookupRunner runner = [&](int index, std::string_view word) {
    LookupOutcome outcome = RunPlatformLookupReport(index, word, options);
    std::string text = outcome.text;
    // The lyrics platform's second lookup (Kugou's) only fills the fields.
    if (!kept) {
      report.lookup = std::move(outcome);
      kept = true;
    }
    return text;
  };
  SearchOutcome outcome = RunSearch(platform, keyword, runner);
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

Json SongJson(int platform, const SongInfo& song, const std::string& lyrics) {
  Json object;
  object["platform"] = platform;
  const std::string* values[] = {&song.pageUrl, &song.audioUrl, &song.title,
                                 &song.singer, &song.coverUrl};
  for (int f = 0; f < 5; ++f) {
    object[kFieldNames[f]] = ReplaceCommas(*values[f]);
  }
  if (platform == kLyricsPlatform) object["lyrics"] = lyrics;
  return object;
}

Json SearchJson(const SearchReport& report) {
  SongInfo song;
  song.pageUrl = report.fields[0];
  song.audioUrl = report.fields[1];
  song.title = report.fields[2];
  song.singer = report.fields[3];
  song.coverUrl = report.fields[4];
  Json object = SongJson(report.platform, song, report.lyrics);
  object["status"] = LookupStatusName(report.found ? LookupStatus::kHit
                                                   : report.lookup.status);
  object["reason"] = report.lookup.reason;
  return object;
}

Json HitJson(int platform, const Hit& hit) {
  return SongJson(platform, hit.song, hit.lyrics);
}

std::string JsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace ambertide
