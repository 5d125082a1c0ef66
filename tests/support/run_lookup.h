// Runs one platform lookup with a context of its own, for tests that read
// only its text: RunLookup(KuwoLookup, "晴天").
#ifndef AMBERTIDE_TESTS_SUPPORT_RUN_LOOKUP_H_
#define AMBERTIDE_TESTS_SUPPORT_RUN_LOOKUP_H_

#include <string>
#include <string_view>
#include <utility>

#include "lookups/lookup_context.h"

namespace ambertide::testing {

template <typename Lookup, typename... Extra>
std::string RunLookup(Lookup lookup, std::string_view keyword,
                      Extra&&... extra) {
  LookupContext context;
  return lookup(keyword, context, std::forward<Extra>(extra)...);
}

}  // namespace ambertide::testing

#endif  // AMBERTIDE_TESTS_SUPPORT_RUN_LOOKUP_H_
