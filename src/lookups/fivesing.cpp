#include "lookups/fivesing.h"

#include <vector>

#include "lookups/hit_choice.h"
#include "lookups/listed_hits.h"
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

// The best quality the media answer offers; "" when it refuses.
std::string FetchAudioUrl(LookupContext& context, const std::string& id,
                          const std::string& type,
                          const PlatformGetOptions& options) {
  std::string url = "http://" + LookupHost("fivesing_api") +
                    "/song/getSongUrl?songid=" + id + "&songtype=" + type;
  JsonDocument media;
  media.Parse(PlatformGet(context, url, options));
  for (const char* quality : {"squrl", "hqurl", "lqurl"}) {
    std::string address = media.GetText(std::string("data.") + quality);
    if (!address.empty()) return address;
  }
  RefuseOnCode(context, url, media, "code", {"0"}, "message");
  return std::string();
}

}  // namespace

std::string FivesingLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "fivesing";
  std::string search = "http://" + LookupHost("fivesing_search") +
                       "/home/json?keyword=" + UrlEncode(keyword) +
                       "&sort=1&page=1&filter=0&type=0";
  JsonDocument doc;
  doc.Parse(PlatformGet(context, search, options));
  if (IdText(doc, "list[0].songId").empty()) {
    RefuseOnCode(context, search, doc, "code", {"0", "200"}, "message");
    return EmptyResultMessage();
  }

  // "bz" is the site's own mark for an accompaniment.
  int count = doc.MemberCount("list");
  std::vector<std::string> titles;
  std::vector<bool> accompaniments;
  for (int i = 0; i < count; ++i) {
    std::string item = "list[" + std::to_string(i) + "]";
    titles.push_back(StripEmTags(doc.GetText(item + ".songName")));
    accompaniments.push_back(doc.GetText(item + ".typeEname") == "bz");
  }
  size_t chosen = ChooseHitIndex(titles, keyword, context, accompaniments);
  std::vector<Hit> hits;
  std::vector<std::string> types;
  for (size_t index : ListedItems(titles.size(), chosen, context.options())) {
    std::string item = "list[" + std::to_string(index) + "]";
    std::string id = IdText(doc, item + ".songId");
    if (id.empty()) continue;
    std::string type = doc.GetText(item + ".typeEname");
    Hit hit;
    hit.songId = id;
    hit.song.title = titles[index];
    hit.song.singer = StripEmTags(doc.GetText(item + ".singer"));
    hit.song.coverUrl = doc.GetText(item + ".image");
    hit.song.pageUrl = "http://" + LookupHost("fivesing_page") + "/" + type +
                       "/" + id + ".html";
    hits.push_back(std::move(hit));
    types.push_back(type);
  }
  if (hits.empty()) return EmptyResultMessage();

  // A listing fetches every listed hit's media address at once.
  RunBounded(hits.size(), [&](size_t i) {
    hits[i].song.audioUrl =
        FetchAudioUrl(context, hits[i].songId, types[i], options);
  });
  return ReportListedHits(context, std::move(hits), "5sing音乐");
}

}  // namespace ambertide
