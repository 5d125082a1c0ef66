// A JavaScript engine for the few scripts the lookups run (request signing
// and the like). The only place that talks to the engine library.
#ifndef AMBERTIDE_SCRIPT_SCRIPT_ENGINE_H_
#define AMBERTIDE_SCRIPT_SCRIPT_ENGINE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

class ScriptEngine {
 public:
  // A fresh engine for JScript (JavaScript, ES5.1).
  ScriptEngine();
  // Copies share one engine.
  ScriptEngine(const ScriptEngine&) = default;
  ScriptEngine& operator=(const ScriptEngine&) = default;
  ~ScriptEngine();

  // Runs `code` as a program; true when it completed without an error.
  bool ExecuteStatement(std::string_view code);
  // Evaluates `expression`; its result as text ("" for undefined and null,
  // and on any error).
  std::string Eval(std::string_view expression);
  // Discards all code and state loaded into the engine.
  void Reset();
  // The description of the last failure; empty after a call that succeeded.
  std::string LastError() const;
  // A shared handle to the engine itself.
  std::shared_ptr<void> ControlObject() const;
  // Calls the global function `name` with the given text arguments (at most
  // six); its result as text, "" on any error.
  std::string Run(std::string_view name,
                  const std::vector<std::string>& arguments = {});
  // 0: JScript. 1: VBScript, which has no engine here: later calls fail.
  void SetLanguage(int code);
  // The longest a call (ExecuteStatement, Eval, Run) may run, in
  // milliseconds (10000 at first; below 0: no limit). A call over it is
  // stopped and fails like a script error.
  int Timeout(std::optional<int> value = std::nullopt);
  // Properties of the original control, kept but not enforced.
  int State(std::optional<int> value = std::nullopt);
  bool AllowUI(std::optional<bool> value = std::nullopt);
  long long SitehWnd(std::optional<long long> value = std::nullopt);
  // Adds `code` to the engine (its functions become callable with Run).
  void AddCode(std::string_view code);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace ambertide

#endif  // AMBERTIDE_SCRIPT_SCRIPT_ENGINE_H_
