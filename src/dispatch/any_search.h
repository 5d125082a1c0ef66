// The "any platform" search: the open music platforms searched at once, in
// the order of the [search] any_order setting; the first in that order whose
// hit has a media address wins. The answer comes as soon as the preferred
// platform that can still win has answered; lower ones are not waited for.
#ifndef AMBERTIDE_DISPATCH_ANY_SEARCH_H_
#define AMBERTIDE_DISPATCH_ANY_SEARCH_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/search_report.h"

namespace ambertide {

// The platforms of [search] any_order (numbers, short names or labels,
// separated by "," or spaces) that are open and have a lookup, each once.
std::vector<int> AnyPlatformOrder();
std::vector<int> ParseAnyOrder(std::string_view text);

// Decides as the platforms' reports come in, in any order.
class AnyChooser {
 public:
  explicit AnyChooser(std::vector<int> order);

  // Records the report of `platform`; true once the choice is made (also
  // when it was made before).
  bool Offer(int platform, SearchReport report);
  bool decided() const { return decided_; }
  // The winner once decided: the first in order with a media address, else
  // (every platform answered) the first that found anything, else a report
  // with found = false.
  const SearchReport& choice() const { return choice_; }

 private:
  void Decide();

  std::vector<int> order_;
  std::vector<std::optional<SearchReport>> reports_;
  bool decided_ = false;
  SearchReport choice_;
};

// One platform's search for the any search; called on a thread of its own.
using PlatformSearch = std::function<SearchReport(int platform)>;

// Runs `search` for every platform of `order` at once and returns the
// choice as soon as it is made; the lower platforms' searches finish in the
// background. An empty order finds nothing.
SearchReport RunAnySearch(const std::vector<int>& order, PlatformSearch search);
// The same over AnyPlatformOrder() with RunSearchReport.
SearchReport RunAnySearch(std::string_view keyword,
                          const LookupOptions& options = {});

}  // namespace ambertide

#endif  // AMBERTIDE_DISPATCH_ANY_SEARCH_H_
