// Only in the fuzzing build: answers every request from memory, so that the
// platform readers can be fed millions of answers without a network.
#ifndef AMBERTIDE_WEB_FUZZ_TRANSPORT_H_
#define AMBERTIDE_WEB_FUZZ_TRANSPORT_H_

#ifdef AMBERTIDE_FUZZING
#include <functional>
#include <string>

namespace ambertide {

// Takes the address, returns the body; an empty function turns it off.
using FuzzTransport = std::function<std::string(const std::string& url)>;
void SetFuzzTransport(FuzzTransport transport);

}  // namespace ambertide
#endif

#endif  // AMBERTIDE_WEB_FUZZ_TRANSPORT_H_
