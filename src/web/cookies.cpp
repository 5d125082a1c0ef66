/*
 * Merges cookie texts by splitting them at ";", comparing the items by name and joining what
 * remains with "; ". New items come first and win over old ones of the same name, and exact
 * repeats are dropped last.
 */
#include "web/cookies.h"

#include <algorithm>
#include <vector>

#include "text/text.h"

namespace ambertide {
namespace {

// An empty text has no items at all.
std::vector<std::string> SplitItems(std::string_view text,
                                    std::string_view separator) {
  // SplitAll would return one empty piece here, and the merge would write it out as an item.
  if (text.empty()) return {};
  return SplitAll(text, separator);
}

}  // namespace

std::string CookieName(std::string_view item) {
  size_t eq = item.find('=');
  if (eq == item.npos) return std::string();
  return TrimBlanks(item.substr(0, eq));
}

std::string DeduplicateItems(std::string_view text,
                             std::string_view separator) {
  std::vector<std::string> kept;
  for (std::string& item : SplitItems(text, separator)) {
    if (std::find(kept.begin(), kept.end(), item) == kept.end()) {
      kept.push_back(std::move(item));
    }
  }
  return JoinTexts(kept, separator);
}

std::string MergeCookies(std::string& oldCookies, std::string& newCookies) {
  oldCookies = TrimBlanks(oldCookies);
  newCookies = TrimBlanks(newCookies);
  std::vector<std::string> old_items = SplitItems(oldCookies, ";");
  std::vector<std::string> items = SplitItems(newCookies, ";");
  // Taken before old items join `items`, so old items are compared with the response's names and
  // not with each other.
  std::vector<std::string> new_names;
  new_names.reserve(items.size());
  for (const std::string& item : items) new_names.push_back(CookieName(item));
  for (std::string& item : old_items) {
    if (std::find(new_names.begin(), new_names.end(), CookieName(item)) ==
        new_names.end()) {
      items.push_back(std::move(item));
    }
  }
  std::string merged;
  for (const std::string& item : items) {
    // Dropped only after the merge: a new "a=deleted" first displaces the old "a=1" and then goes
    // itself, so the cookie disappears.
    constexpr std::string_view kDeleted = "=deleted";
    if (item.size() >= kDeleted.size() &&
        std::string_view(item).substr(item.size() - kDeleted.size()) ==
            kDeleted) {
      continue;
    }
    merged.append(item).append("; ");
  }
  // Cuts the "; " behind the last item; with no items left the text is already empty.
  if (merged.size() >= 2) merged.resize(merged.size() - 2);
  oldCookies = DeduplicateItems(merged, "; ");
  return oldCookies;
}

}  // namespace ambertide
