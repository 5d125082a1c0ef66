// The OneBot event reader and the song-request parser: any bytes give an
// event kind and, for a message, a request or none, never a crash; a
// request always has a keyword, a rank of 1 to 30 and a platform that is
// -1 or open.
#include <cstdlib>
#include <string>

#include "lookups/platform_table.h"
#include "serve/onebot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  ambertide::OneBotEvent event = ambertide::ReadOneBotEvent(input);
  // The event's text, or the raw bytes as a message.
  const std::string& text =
      event.kind == ambertide::OneBotEvent::kMessage ? event.text : input;
  for (std::int64_t self :
       {std::int64_t{0}, event.selfId, std::int64_t{10001}}) {
    auto request = ambertide::ParseSongRequest(text, "点歌", self);
    if (!request) continue;
    if (request->keyword.empty() || request->rank < 1 ||
        request->rank > ambertide::kMaxListCount) {
      std::abort();
    }
    if (request->platform != -1) {
      const ambertide::PlatformEntry* entry =
          ambertide::FindPlatform(request->platform);
      if (entry == nullptr || entry->closed) std::abort();
    }
    ambertide::SongInfo song{text, text, request->keyword, text, text};
    std::string code = ambertide::MusicCode(
        request->platform < 0 ? 4 : request->platform, request->keyword, song);
    // Nothing the user typed may close the code early.
    if (code.find(']') != code.size() - 1) std::abort();
  }
  return 0;
}
