/*
 * Searches several platforms in parallel and picks the winner by preference, not by speed. Each
 * search runs on a detached thread that offers its report to a shared AnyChooser, while the caller
 * sleeps until the chooser has decided. AnyChooser does no locking itself, so RunAnySearch guards
 * it with the mutex next to it. The preference order comes from the settings through
 * ParseAnyOrder.
 */
#include "dispatch/any_search.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "config/settings.h"
#include "lookups/lookup_support.h"
#include "text/text.h"

namespace ambertide {

std::vector<int> ParseAnyOrder(std::string_view text) {
  std::vector<int> order;
  std::string name;
  auto flush = [&] {
    // Two separators in a row, as in "a, b", call this with nothing collected.
    if (name.empty()) return;
    const PlatformEntry* entry = FindPlatformByName(name);
    name.clear();
    if (entry == nullptr || entry->closed || entry->lookup == nullptr) return;
    // The lyrics platform's report keeps its text in `lyrics` and leaves audio() empty, so it
    // could not win by a media address.
    if (entry->index == kLyricsPlatform) return;
    for (int seen : order) {
      if (seen == entry->index) return;
    }
    order.push_back(entry->index);
  };
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '\t') {
      flush();
    } else {
      name.push_back(c);
    }
  }
  // The last name has no separator behind it.
  flush();
  return order;
}

std::vector<int> AnyPlatformOrder() {
  return ParseAnyOrder(Setting("search", "any_order"));
}

AnyChooser::AnyChooser(std::vector<int> order)
    : order_(std::move(order)), reports_(order_.size()) {
  // Settles an empty order at once; otherwise RunAnySearch would wait for a report that never
  // comes.
  Decide();
}

bool AnyChooser::Offer(int platform, SearchReport report) {
  if (decided_) return true;
  for (size_t i = 0; i < order_.size(); ++i) {
    if (order_[i] == platform && !reports_[i]) {
      reports_[i] = std::move(report);
      break;
    }
  }
  Decide();
  return decided_;
}

void AnyChooser::Decide() {
  for (size_t i = 0; i < order_.size(); ++i) {
    // With order {2, 5, 7}, a playable hit from 5 waits here while 2 is silent. Once 2 reports no
    // address, 5 is chosen without waiting for 7.
    if (!reports_[i]) return;  // it could still win
    if (reports_[i]->found && !reports_[i]->audio().empty()) {
      choice_ = *reports_[i];
      decided_ = true;
      return;
    }
  }
  decided_ = true;
  for (const auto& report : reports_) {
    if (report->found) {
      choice_ = *report;
      return;
    }
  }
  choice_ = SearchReport();
  if (!order_.empty()) {
    // Nothing was found, so the most preferred platform's report is passed on, with its lookup
    // status and reason.
    choice_ = *reports_[0];
    choice_.found = false;
  }
}

SearchReport RunAnySearch(const std::vector<int>& order,
                          PlatformSearch search) {
  // Owned jointly by the caller and the threads, so a late search still finds a live mutex and
  // chooser after RunAnySearch has returned.
  struct Shared {
    explicit Shared(std::vector<int> order) : chooser(std::move(order)) {}
    std::mutex mutex;
    std::condition_variable done;
    AnyChooser chooser;
  };
  auto shared = std::make_shared<Shared>(order);
  auto run = std::make_shared<PlatformSearch>(std::move(search));
  for (int platform : order) {
    // Detached: a lower platform's search may outlive the answer; it holds
    // what it needs.
    auto offer = [shared, platform](SearchReport report) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->chooser.Offer(platform, std::move(report))) {
        shared->done.notify_all();
      }
    };
    if (!StartDetached([run, platform, offer] { offer((*run)(platform)); })) {
      offer(SearchReport());  // no thread: that platform found nothing
    }
  }
  std::unique_lock<std::mutex> lock(shared->mutex);
  // The predicate is tested before sleeping, so a decision made before this point is not missed.
  shared->done.wait(lock, [&] { return shared->chooser.decided(); });
  return shared->chooser.choice();
}

SearchReport RunAnySearch(std::string_view keyword,
                          const LookupOptions& options) {
  // Copied because a background search may outlive the text `keyword` points to.
  std::string word(keyword);
  return RunAnySearch(AnyPlatformOrder(), [word, options](int platform) {
    return RunSearchReport(platform, word, options);
  });
}

}  // namespace ambertide
