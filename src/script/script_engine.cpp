#include "script/script_engine.h"

#include <duktape.h>

#include <chrono>

namespace ambertide {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct ScriptEngine::Impl {
  duk_context* ctx = nullptr;
  int language = 0;
  std::string last_error;
  int timeout = 10000;  // milliseconds; below 0: no limit
  int state = 0;
  bool allow_ui = true;
  long long site_hwnd = 0;
  // While a call runs: the moment its time-out passes.
  bool limited = false;
  Clock::time_point deadline;
  bool timed_out = false;

  Impl() { ctx = NewHeap(); }
  ~Impl() {
    if (ctx) duk_destroy_heap(ctx);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The heap's user data is this object: the engine's time-out check asks
  // it whether the running call is over its time.
  duk_context* NewHeap() {
    return duk_create_heap(nullptr, nullptr, nullptr, this, nullptr);
  }

  // Runs the function and its `nargs` arguments on the stack top under the
  // time-out; the result or the error replaces them, as duk_pcall does.
  duk_int_t TimedCall(duk_idx_t nargs) {
    limited = timeout >= 0;
    deadline = Clock::now() + std::chrono::milliseconds(timeout);
    timed_out = false;
    duk_int_t rc = duk_pcall(ctx, nargs);
    limited = false;
    return rc;
  }

  bool OverTime() {
    if (limited && !timed_out && Clock::now() >= deadline) timed_out = true;
    return timed_out;
  }

  // False (with a reason) when no engine can run the code.
  bool Ready() {
    if (language != 0) {
      last_error = "VBScript is not available: only JScript can run here";
      return false;
    }
    if (ctx == nullptr) {
      last_error = "the script engine could not be created";
      return false;
    }
    return true;
  }

  // Records the error on the stack top (and pops it).
  void TakeError() {
    if (timed_out) {
      duk_pop(ctx);
      last_error = "the script ran longer than its time-out of " +
                   std::to_string(timeout) + " ms and was stopped";
      return;
    }
    duk_safe_to_stacktrace(ctx, -1);
    last_error = duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    if (last_error.empty()) last_error = "script error";
  }

  // The value on the stack top as text (and pops it).
  std::string TakeText() {
    std::string text;
    if (!duk_is_undefined(ctx, -1) && !duk_is_null(ctx, -1)) {
      duk_size_t len = 0;
      const char* s = duk_safe_to_lstring(ctx, -1, &len);
      text.assign(s, len);
    }
    duk_pop(ctx);
    return text;
  }

  bool Compile(std::string_view code, duk_uint_t flags) {
    duk_push_lstring(ctx, code.data(), code.size());
    duk_push_string(ctx, "script");
    if (duk_pcompile(ctx, flags) != 0) {
      TakeError();
      return false;
    }
    return true;
  }
};

ScriptEngine::ScriptEngine() : impl_(std::make_shared<Impl>()) {}

ScriptEngine::~ScriptEngine() = default;

bool ScriptEngine::ExecuteStatement(std::string_view code) {
  Impl& e = *impl_;
  if (!e.Ready() || !e.Compile(code, 0)) return false;
  if (e.TimedCall(0) != DUK_EXEC_SUCCESS) {
    e.TakeError();
    return false;
  }
  duk_pop(e.ctx);
  e.last_error.clear();
  return true;
}

void ScriptEngine::AddCode(std::string_view code) { ExecuteStatement(code); }

std::string ScriptEngine::Eval(std::string_view expression) {
  Impl& e = *impl_;
  if (!e.Ready() || !e.Compile(expression, DUK_COMPILE_EVAL)) return "";
  if (e.TimedCall(0) != DUK_EXEC_SUCCESS) {
    e.TakeError();
    return "";
  }
  e.last_error.clear();
  return e.TakeText();
}

void ScriptEngine::Reset() {
  Impl& e = *impl_;
  if (e.ctx) duk_destroy_heap(e.ctx);
  e.ctx = e.NewHeap();
  e.last_error.clear();
}

std::string ScriptEngine::LastError() const { return impl_->last_error; }

std::shared_ptr<void> ScriptEngine::ControlObject() const { return impl_; }

std::string ScriptEngine::Run(std::string_view name,
                              const std::vector<std::string>& arguments) {
  Impl& e = *impl_;
  if (!e.Ready()) return "";
  if (arguments.size() > 6) {
    e.last_error = "Run takes at most six arguments";
    return "";
  }
  std::string function(name);
  duk_push_global_object(e.ctx);
  duk_get_prop_lstring(e.ctx, -1, function.data(), function.size());
  duk_remove(e.ctx, -2);
  if (!duk_is_function(e.ctx, -1)) {
    duk_pop(e.ctx);
    e.last_error = "the procedure '" + function + "' is not defined";
    return "";
  }
  for (const std::string& argument : arguments) {
    duk_push_lstring(e.ctx, argument.data(), argument.size());
  }
  if (e.TimedCall(static_cast<duk_idx_t>(arguments.size())) !=
      DUK_EXEC_SUCCESS) {
    e.TakeError();
    return "";
  }
  e.last_error.clear();
  return e.TakeText();
}

void ScriptEngine::SetLanguage(int code) {
  if (code == 0 || code == 1) impl_->language = code;
}

int ScriptEngine::Timeout(std::optional<int> value) {
  if (value) impl_->timeout = *value;
  return impl_->timeout;
}

int ScriptEngine::State(std::optional<int> value) {
  if (value) impl_->state = *value;
  return impl_->state;
}

bool ScriptEngine::AllowUI(std::optional<bool> value) {
  if (value) impl_->allow_ui = *value;
  return impl_->allow_ui;
}

long long ScriptEngine::SitehWnd(std::optional<long long> value) {
  if (value) impl_->site_hwnd = *value;
  return impl_->site_hwnd;
}

}  // namespace ambertide

// Called by the engine every so many instructions while a script runs;
// non-zero stops the script with an error that no catch can keep.
extern "C" int AmbertideScriptTimedOut(void* udata) {
  auto* engine = static_cast<ambertide::ScriptEngine::Impl*>(udata);
  return engine != nullptr && engine->OverTime() ? 1 : 0;
}
