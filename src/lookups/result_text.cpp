#include "lookups/result_text.h"

#include "sharecode/escape.h"
#include "sharecode/process_values.h"
#include "sharecode/share_codes.h"

namespace ambertide {

std::string BuildResultText(std::string_view pageUrl, std::string_view audioUrl,
                            std::string_view title, std::string_view singer,
                            std::string_view coverUrl,
                            std::string_view sourceName,
                            std::string_view brief) {
  std::string source(sourceName.empty() ? "Ambertide" : sourceName);
  std::string page = EscapeField(pageUrl, true);
  std::string audio = EscapeField(audioUrl, true);
  std::string name = EscapeField(title, true);
  std::string artist = EscapeField(singer, true);
  std::string cover = EscapeField(coverUrl, true);
  std::string preview = EscapeField(brief.empty() ? "Ambertide" : brief, true);
  switch (OutputMode()) {
    case 4:
      return page + "," + audio + "," + name + "," + artist + "," + cover;
    case 1:
    case 3:
    case 5:
      return BuildXmlCard(page, audio, name, artist, cover, source, preview);
    case 2:
      return BuildCustomCqCode(page, audio, name, artist, cover);
    default:
      return "请选择平台";
  }
}

std::string BuildResultText(const SongInfo& song, std::string_view sourceName) {
  return BuildResultText(song.pageUrl, song.audioUrl, song.title, song.singer,
                         song.coverUrl, sourceName, song.title);
}

std::vector<std::string> SplitResultText(std::string_view text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    if (comma == text.npos) break;
    fields.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  // The piece after the last separator counts even when it is empty: it is
  // the cover address, and a hit need not have one.
  if (!text.empty()) fields.emplace_back(text.substr(start));
  return fields;
}

bool IsShownResult(const std::vector<std::string>& fields, bool videoOrder) {
  if (fields.size() < 5) return false;
  const std::string& last = fields[4];
  if (fields.size() > 5 || !last.empty()) return true;
  // An empty last field: a hit all the same when it names a title and a
  // page or media address.
  const std::string& title = fields[videoOrder ? 1 : 2];
  const std::string& page = fields[videoOrder ? 4 : 0];
  const std::string& media = fields[videoOrder ? 3 : 1];
  return !title.empty() && (!page.empty() || !media.empty());
}

}  // namespace ambertide
