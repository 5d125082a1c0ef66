// What the window and the command line both do before the first lookup.
#ifndef AMBERTIDE_DISPATCH_STARTUP_H_
#define AMBERTIDE_DISPATCH_STARTUP_H_

#include <string>
#include <string_view>

namespace ambertide {

// The program's version as one integer: 1.9.6 is 196.
inline constexpr int kLocalVersion = 196;
inline constexpr std::string_view kVersionText = "1.9.6";

// Loads the settings file (see ResolveConfigPath), makes it current and sets
// the process-wide values: output mode 4, the empty-result message, the CA
// file and the card icon. A problem with the file is returned in `warning`
// (the defaults stand in for what could not be read), and, once per process,
// that the file holds cookies or passwords while other users may read it.
void PrepareProcess(std::string_view configOverride, std::string* warning);

}  // namespace ambertide

#endif  // AMBERTIDE_DISPATCH_STARTUP_H_
