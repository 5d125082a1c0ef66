#include "lookups/ximalaya.h"

#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {

std::string XimalayaLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "ximalaya";
  options.extraHeaders =
      "Referer: https://www.ximalaya.com/\r\n" + std::string(kDesktopBrowser);
  std::string api = "https://" + LookupHost("ximalaya_api");
  JsonDocument doc;
  doc.Parse(PlatformGet(context, 
      api + "/revision/search/main?core=track&kw=" + UrlEncode(keyword) +
          "&page=1&rows=1&spellchecker=true"
          "&condition=relation&device=iPhone",
      options));
  const std::string hit = "data.track.docs[0]";
  std::string id = IdText(doc, hit + ".id");
  if (id.empty()) return EmptyResultMessage();

  SongInfo song;
  song.title = doc.GetText(hit + ".title");
  song.singer = doc.GetText(hit + ".nickname");
  song.coverUrl = AbsoluteAddress(doc.GetText(hit + ".coverPath"),
                                  "https://" + LookupHost("ximalaya_image"));
  song.pageUrl = "https://" + LookupHost("ximalaya_page") + "/sound/" + id;
  JsonDocument audio;
  audio.Parse(PlatformGet(context, api + "/revision/play/v1/audio?id=" + id + "&ptype=1",
                          options));
  song.audioUrl = audio.GetText("data.src");
  return HitResultText(context, song, "喜马拉雅");
}

}  // namespace ambertide
