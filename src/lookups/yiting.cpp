#include "lookups/yiting.h"

#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {

std::string YitingLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "yiting";
  options.extraHeaders =
      std::string(kIphoneSafari) + "\r\nReferer: https://h5.1ting.com/";
  JsonDocument doc;
  doc.Parse(PlatformGet(context, "https://" + LookupHost("yiting_search") +
                            "/song/json?q=" + UrlEncode(keyword) +
                            "&page=1&size=1",
                        options));
  const std::string hit = "results[0]";
  std::string id = IdText(doc, hit + ".song_id");
  if (id.empty()) return EmptyResultMessage();

  SongInfo song;
  std::string site = "https://" + LookupHost("yiting_page");
  song.title = doc.GetText(hit + ".song_name");
  song.singer = doc.GetText(hit + ".singer_name");
  song.audioUrl = AbsoluteAddress(doc.GetText(hit + ".song_filepath"), site);
  song.coverUrl = AbsoluteAddress(doc.GetText(hit + ".album_cover"), site);
  song.pageUrl = site + "/#/song/" + id;
  return HitResultText(context, song, "一听音乐");
}

}  // namespace ambertide
