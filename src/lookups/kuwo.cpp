#include "lookups/kuwo.h"

#include "lookups/lookup_support.h"
#include "lookups/result_text.h"
#include "sharecode/escape.h"
#include "sharecode/process_values.h"
#include "text/text.h"

namespace ambertide {
namespace {

// Kuwo escapes twice: a value can still hold "\u0026" as six characters.
std::string DecodeLeftoverEscapes(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 5 < value.size() && value[i + 1] == 'u') {
      unsigned cp = 0;
      bool ok = true;
      for (size_t k = 2; k < 6; ++k) {
        int d = HexDigitValue(value[i + k]);
        if (d < 0) ok = false;
        cp = cp * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
      }
      // Surrogate halves are left as they were written.
      if (ok && (cp < 0xD800 || cp > 0xDFFF)) {
        AppendUtf8(cp, out);
        i += 5;
        continue;
      }
    }
    out.push_back(value[i]);
  }
  return out;
}

// A value of the page: entities and leftover escapes undone.
std::string PageValue(const JsonDocument& doc, const std::string& path) {
  return UnescapeField(DecodeLeftoverEscapes(doc.GetText(path)));
}

}  // namespace

std::string KuwoLookup(std::string_view keyword, LookupContext& context) {
  PlatformGetOptions options;
  options.cookieKey = "kuwo";
  JsonDocument doc;
  doc.Parse(PlatformGet(context, "http://" + LookupHost("kuwo_search") +
                            "/r.s?all=" + UrlEncode(keyword) +
                            "&ft=music&itemset=web_2013&client=kt&pn=0&rn=1"
                            "&rformat=json&encoding=utf8",
                        options));
  const std::string hit = "abslist[0]";
  std::string music_rid = doc.GetText(hit + ".MUSICRID");
  std::string rid = ReplaceAll(music_rid, "MUSIC_", "");
  if (rid.empty()) return EmptyResultMessage();

  SongInfo song;
  song.title = PageValue(doc, hit + ".SONGNAME");
  if (song.title.empty()) song.title = PageValue(doc, hit + ".NAME");
  song.singer = PageValue(doc, hit + ".ARTIST");
  std::string picture = PageValue(doc, hit + ".web_albumpic_short");
  if (!picture.empty()) {
    if (picture.rfind("120/", 0) == 0) picture = "500/" + picture.substr(4);
    song.coverUrl =
        "https://" + LookupHost("kuwo_picture") + "/star/albumcover/" + picture;
  }
  song.pageUrl = "http://" + LookupHost("kuwo_page") + "/play_detail/" + rid;
  std::string address =
      TrimWhitespace(PlatformGet(context, "http://" + LookupHost("kuwo_anti") +
                                     "/anti.s?type=convert_url&rid=MUSIC_" +
                                     rid + "&format=mp3&response=url",
                                 options));
  // The answer is the address as plain text; anything else is a refusal.
  if (StartsWithNoCase(address, "http://") ||
      StartsWithNoCase(address, "https://")) {
    song.audioUrl = address;
  }
  return HitResultText(context, song, "酷我音乐");
}

}  // namespace ambertide
