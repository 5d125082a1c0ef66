// Values the program keeps for itself between runs (never the user's
// settings): they live in the window's state file, beside the window's own
// entries, and any process of the program may read and add them.
#ifndef AMBERTIDE_CONFIG_STATE_STORE_H_
#define AMBERTIDE_CONFIG_STATE_STORE_H_

#include <functional>
#include <string>
#include <string_view>

namespace ambertide {

// The state file: $AMBERTIDE_STATE when set, else
// $XDG_CONFIG_HOME/ambertide/window.ini (~/.config/... when XDG_CONFIG_HOME
// is unset), the file the window keeps its own state in.
std::string ResolveStatePath();

// The value of `key` in `section` of the state file; "" when absent.
std::string ReadState(std::string_view section, std::string_view key);

// The stored value of `key`; when there is none, `make()` is stored and
// returned. Processes that race here all end with the first stored value.
// When the file cannot be written the made value is still returned (and
// made again next time).
std::string StateValueOrCreate(std::string_view section, std::string_view key,
                               const std::function<std::string()>& make);

}  // namespace ambertide

#endif  // AMBERTIDE_CONFIG_STATE_STORE_H_
