// `ambertide-cli search` once its options are read: runs the search and
// prints the hit (or the hits of a listing), the empty result or the line
// naming why the platform failed.
#ifndef AMBERTIDE_CLI_SEARCH_COMMAND_H_
#define AMBERTIDE_CLI_SEARCH_COMMAND_H_

#include <optional>
#include <ostream>
#include <string>

#include "lookups/hit_choice.h"

namespace ambertide {

struct SearchRequest {
  int platform = 0;
  std::string keyword;
  std::optional<int> mode;  // print the lookup's answer in this output mode
  bool asJson = false;
  bool verbose = false;  // -v: one line per request on stderr
  bool probe = false;    // ask the media address for its first byte
  int listCount = 0;     // --list N; 0: the single hit
  std::string quality;   // --quality; "": the platform's own setting
  bool outIsTerminal = false;  // control characters are shown as U+FFFD
  bool any = false;  // --platform any: the first playable hit of several
};

// Exit 0 a hit, 1 nothing found, 3 the platform unreachable or refused.
int PerformSearch(const SearchRequest& request, std::ostream& out,
                  std::ostream& err);

}  // namespace ambertide

#endif  // AMBERTIDE_CLI_SEARCH_COMMAND_H_
