#include "lookups/fivesing.h"

#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {
namespace {

// The search marks the keyword with <em> and </em> (any case); one pass
// drops them.
std::string StripEmTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    if (StartsWithNoCase(rest, "<em>")) {
      i += 4;
    } else if (StartsWithNoCase(rest, "</em>")) {
      i += 5;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace

std::string FivesingLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "fivesing";
  JsonDocument doc;
  doc.Parse(PlatformGet(context, "http://" + LookupHost("fivesing_search") +
                            "/home/json?keyword=" + UrlEncode(keyword) +
                            "&sort=1&page=1&filter=0&type=0",
                        options));
  const std::string hit = "list[0]";
  std::string id = IdText(doc, hit + ".songId");
  std::string type = doc.GetText(hit + ".typeEname");
  if (id.empty()) return EmptyResultMessage();

  SongInfo song;
  song.title = StripEmTags(doc.GetText(hit + ".songName"));
  song.singer = StripEmTags(doc.GetText(hit + ".singer"));
  song.coverUrl = doc.GetText(hit + ".image");
  song.pageUrl =
      "http://" + LookupHost("fivesing_page") + "/" + type + "/" + id + ".html";
  JsonDocument media;
  media.Parse(PlatformGet(context, "http://" + LookupHost("fivesing_api") +
                              "/song/getSongUrl?songid=" + id +
                              "&songtype=" + type,
                          options));
  // The best quality the answer offers.
  for (const char* quality : {"squrl", "hqurl", "lqurl"}) {
    song.audioUrl = media.GetText(std::string("data.") + quality);
    if (!song.audioUrl.empty()) break;
  }
  return HitResultText(context, song, "5sing音乐");
}

}  // namespace ambertide
