#include "lookups/migu.h"

#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {

std::string MiguLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "migu";
  options.extraHeaders =
      "Referer: https://m.music.migu.cn/\r\n" + std::string(kDesktopBrowser);
  JsonDocument doc;
  doc.Parse(PlatformGet(context, "https://" + LookupHost("migu_search") +
                            "/migu/remoting/scr_search_tag?rows=1&type=2"
                            "&keyword=" +
                            UrlEncode(keyword) + "&pgc=1",
                        options));
  const std::string hit = "musics[0]";
  std::string id = IdText(doc, hit + ".id");
  if (id.empty()) return EmptyResultMessage();

  SongInfo song;
  song.title = doc.GetText(hit + ".songName");
  if (song.title.empty()) song.title = doc.GetText(hit + ".title");
  song.singer = doc.GetText(hit + ".singerName");
  song.coverUrl = doc.GetText(hit + ".cover");
  std::string copyright = IdText(doc, hit + ".copyrightId");
  song.pageUrl =
      "https://" + LookupHost("migu_page") + "/v3/music/song/" + copyright;
  JsonDocument listen;
  listen.Parse(PlatformGet(context, "https://" + LookupHost("migu_api") +
                               "/MIGUM2.0/strategy/listen-url/v2.4?netType=01"
                               "&resourceType=2&songId=" +
                               id + "&toneFlag=PQ",
                           options));
  song.audioUrl = listen.GetText("data.url");
  if (song.audioUrl.empty()) song.audioUrl = doc.GetText(hit + ".mp3");
  return HitResultText(context, song, "咪咕音乐");
}

}  // namespace ambertide
