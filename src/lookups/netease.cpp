#include "lookups/netease.h"

#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "sharecode/share_codes.h"
#include "text/text.h"

namespace ambertide {
namespace {

std::string Headers() {
  return "Referer: https://music.163.com/\r\n" + std::string(kDesktopBrowser);
}

}  // namespace

std::string NeteaseLookup(std::string_view keyword, LookupContext& context) {
  std::string api = "http://" + LookupHost("netease_api");
  PlatformGetOptions options;
  options.extraHeaders = Headers();
  options.cookieKey = "netease";
  JsonDocument doc;
  // Some addresses get {"code":-460,"msg":"Cheating"}: no songs, no hit.
  doc.Parse(PlatformGet(context, api + "/api/search/get/web?s=" + UrlEncode(keyword) +
                            "&type=1&offset=0&limit=1",
                        options));
  const std::string hit = "result.songs[0]";
  std::string id = IdText(doc, hit + ".id");
  if (id.empty()) return EmptyResultMessage();

  SongInfo song;
  song.title = doc.GetText(hit + ".name");
  song.singer = JoinMembers(doc, hit + ".artists", "name", "/");
  song.coverUrl = doc.GetText(hit + ".album.picUrl");
  if (song.coverUrl.empty()) {
    JsonDocument detail;
    detail.Parse(PlatformGet(context, api + "/api/song/detail/?id=" + id +
                                 "&ids=" + UrlEncode("[" + id + "]"),
                             options));
    song.coverUrl = detail.GetText("songs[0].album.picUrl");
  }
  std::string page = "https://" + LookupHost("netease_page");
  song.pageUrl = page + "/#/song?id=" + id;
  song.audioUrl = "http://" + LookupHost("netease_page") +
                  "/song/media/outer/url?id=" + id + ".mp3";
  Hit found;
  found.song = song;
  found.songId = id;
  if (OutputMode() == 2) {
    context.AddHit(std::move(found));
    return BuildCqIdCode(LeadingInteger(id), "163");
  }
  return HitResultText(context, std::move(found), "网易云音乐");
}

}  // namespace ambertide
