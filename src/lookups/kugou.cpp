#include "lookups/kugou.h"

#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/process_values.h"
#include "text/digest.h"
#include "text/text.h"

namespace ambertide {
namespace {

constexpr std::string_view kWrapperStart = "<!--KG_TAG_RES_START-->";
constexpr std::string_view kWrapperEnd = "<!--KG_TAG_RES_END-->";

PlatformGetOptions KugouOptions() {
  PlatformGetOptions options;
  options.cookieKey = "kugou";
  // The play data wants a device id cookie; any 32 hex digits do.
  options.extraCookies = "kg_mid=" + RandomHex32();
  return options;
}

}  // namespace

std::string StripKugouWrapper(std::string_view answer) {
  size_t start = answer.find(kWrapperStart);
  if (start == answer.npos) return std::string(answer);
  start += kWrapperStart.size();
  size_t end = answer.find(kWrapperEnd, start);
  return std::string(
      answer.substr(start, end == answer.npos ? answer.npos : end - start));
}

std::string KugouLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options = KugouOptions();
  JsonDocument doc;
  doc.Parse(StripKugouWrapper(PlatformGet(context, 
      "http://" + LookupHost("kugou_search") +
          "/api/v3/search/song?format=json&keyword=" + UrlEncode(keyword) +
          "&page=1&pagesize=1&showtype=1",
      options)));
  const std::string hit = "data.info[0]";
  std::string hash = doc.GetText(hit + ".hash");
  if (hash.empty()) return EmptyResultMessage();
  std::string album_id = IdText(doc, hit + ".album_id");

  SongInfo song;
  song.title = doc.GetText(hit + ".songname");
  song.singer = doc.GetText(hit + ".singername");
  song.pageUrl = "https://" + LookupHost("kugou_page") + "/song/#hash=" + hash +
                 "&album_id=" + album_id;

  JsonDocument play;
  play.Parse(StripKugouWrapper(PlatformGet(context, 
      "https://" + LookupHost("kugou_play") +
          "/yy/index.php?r=play/getdata&hash=" + hash + "&album_id=" + album_id,
      options)));
  song.audioUrl = play.GetText("data.play_url");
  song.coverUrl = play.GetText("data.img");
  std::string name = play.GetText("data.song_name");
  std::string author = play.GetText("data.author_name");
  if (!name.empty()) song.title = name;
  if (!author.empty()) song.singer = author;
  if (song.audioUrl.empty()) {
    // Refused (err_code 30020 asks for a verification): the tracker.
    JsonDocument tracker;
    tracker.Parse(PlatformGet(context, 
        "http://" + LookupHost("kugou_tracker") +
            "/i/v2/?cmd=25&pid=2&behavior=play&hash=" + hash +
            "&key=" + Md5Hex(hash + "kgcloudv2") + "&album_id=" + album_id,
        options));
    song.audioUrl = tracker.GetText("url[0]");
  }
  return HitResultText(context, song, "酷狗音乐");
}

std::string KugouLyricsLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "kugou";
  std::string base = "http://" + LookupHost("kugou_lyrics");
  std::string search = base + "/search?ver=1&man=yes&client=pc&keyword=" +
                       UrlEncode(keyword) + "&duration=&hash=";
  JsonDocument found;
  found.Parse(PlatformGet(context, search, options));
  std::string id = IdText(found, "candidates[0].id");
  std::string access_key = found.GetText("candidates[0].accesskey");
  // Both lyrics answers carry "status" 200 when they serve us.
  if (id.empty() || access_key.empty()) {
    RefuseOnCode(context, search, found, "status", {"200"}, "info");
    return std::string();
  }
  std::string download = base + "/download?ver=1&client=pc&id=" + id +
                         "&accesskey=" + access_key + "&fmt=lrc&charset=utf8";
  JsonDocument lyrics;
  lyrics.Parse(PlatformGet(context, download, options));
  // The LRC text comes with CR LF line ends; lines end in LF here.
  Hit hit;
  hit.lyrics = ReplaceAll(
      Base64Decode(lyrics.GetText("content")).value_or(std::string()), "\r\n",
      "\n");
  if (!hit.lyrics.empty()) {
    context.AddHit(hit);
  } else {
    RefuseOnCode(context, download, lyrics, "status", {"200"}, "info");
  }
  return hit.lyrics;
}

}  // namespace ambertide
