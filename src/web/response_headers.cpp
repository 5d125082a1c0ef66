#include "web/response_headers.h"

#include "text/text.h"

namespace ambertide {

HeaderFacts ReadResponseHeaders(std::string_view raw) {
  HeaderFacts facts;
  if (raw.size() > 9) {
    size_t end = raw.find("\r\n", 9);
    facts.status =
        std::string(raw.substr(9, end == raw.npos ? raw.npos : end - 9));
  }
  for (const std::string& line : SplitAll(raw, "\r\n")) {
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
