/*
 * Holds the output mode, the empty-result message and the card icon address for the whole process.
 * The mode is an atomic that a thread can override for itself through ThreadOutputMode; the two
 * strings share one mutex and are handed out as copies.
 */
#include "sharecode/process_values.h"

#include <atomic>
#include <limits>
#include <mutex>

#include "config/settings.h"

namespace ambertide {
namespace {

constexpr int kDefaultOutputMode = 4;
constexpr char kDefaultEmptyResult[] = "结果为空，请换个搜索词";
// The card icon's default lives with the other settings' defaults.
std::string DefaultCardIcon() { return Settings().Get("urls", "card_icon"); }

std::atomic<int> output_mode{kDefaultOutputMode};
// Marks a thread without an override; this one value therefore cannot serve as a mode.
constexpr int kNoThreadMode = std::numeric_limits<int>::min();
thread_local int thread_output_mode = kNoThreadMode;

struct TextValues {
  std::mutex mutex;
  std::string empty_result = kDefaultEmptyResult;
  std::string card_icon = DefaultCardIcon();
};

TextValues& Values() {
  // Built on first use, so the icon setting is read then and not during static initialization.
  static TextValues values;
  return values;
}

}  // namespace

int OutputMode() {
  if (thread_output_mode != kNoThreadMode) return thread_output_mode;
  return output_mode.load(std::memory_order_relaxed);
}

// Saving the earlier value lets scopes nest: mode 5 inside mode 2 returns to 2, then to no
// override.
ThreadOutputMode::ThreadOutputMode(int mode) : previous_(thread_output_mode) {
  thread_output_mode = mode;
}

ThreadOutputMode::~ThreadOutputMode() { thread_output_mode = previous_; }

void SetOutputMode(int mode) {
  output_mode.store(mode, std::memory_order_relaxed);
}

std::string EmptyResultMessage() {
  std::lock_guard<std::mutex> lock(Values().mutex);
  return Values().empty_result;
}

void SetEmptyResultMessage(std::string_view message) {
  std::lock_guard<std::mutex> lock(Values().mutex);
  Values().empty_result = std::string(message);
}

std::string CardIconUrl() {
  std::lock_guard<std::mutex> lock(Values().mutex);
  return Values().card_icon;
}

void SetCardIconUrl(std::string_view url) {
  std::lock_guard<std::mutex> lock(Values().mutex);
  Values().card_icon = std::string(url);
}

void ResetProcessValues() {
  // Leaves a thread's override in place. The string setters lock the mutex themselves, so it must
  // not be held here.
  SetOutputMode(kDefaultOutputMode);
  SetEmptyResultMessage(kDefaultEmptyResult);
  SetCardIconUrl(DefaultCardIcon());
}

}  // namespace ambertide
