#include "web/response_headers.h"

#include <vector>

#include "text/text.h"

namespace ambertide {

HeaderFacts ReadResponseHeaders(std::string_view raw) {
  HeaderFacts facts;
  // Some servers end their lines with a bare LF; a CR before it belongs to
  // the line end either way.
  std::vector<std::string> lines = SplitAll(raw, "\n");
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  if (lines[0].size() > 9) {
    facts.status = lines[0].substr(9);
  }
  for (const std::string& line : lines) {
    // The name must be exactly "Set-Cookie"; the pair ends at the first ";".
    if (TextLeftOf(line, ": ") == "Set-Cookie") {
      std::string pair = line.find(';') != line.npos
                             ? TextBetween(line, "Set-Cookie:", ";")
                             : ReplaceAll(line, "Set-Cookie:", "");
      if (!facts.cookies.empty()) facts.cookies += "; ";
      facts.cookies += TrimBlanks(pair);
    }
    if (line.size() >= 10 && EqualsNoCase(line.substr(0, 10), "Location: ")) {
      facts.location = line.substr(10);
    }
  }
  return facts;
}

}  // namespace ambertide
