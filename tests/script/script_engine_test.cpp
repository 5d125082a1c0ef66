#include "script/script_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace ambertide {
namespace {

TEST(ScriptEngineTest, RunsCodeAndProcedures) {
  ScriptEngine engine;
  EXPECT_TRUE(engine.ExecuteStatement(
      "function get(a, b) { return a + ':' + b; }"
      "function none() {} function count() { return arguments.length; }"));
  EXPECT_EQ(engine.LastError(), "");
  EXPECT_EQ(engine.Run("get", {"0", "42"}), "0:42");
  EXPECT_EQ(engine.Run("count", {"a"}), "1");
  EXPECT_EQ(engine.Run("count"), "0");
  EXPECT_EQ(engine.Run("none"), "");
  EXPECT_EQ(engine.Eval("1 + 2"), "3");
  EXPECT_EQ(engine.Eval("'晚安' + '喵'"), "晚安喵");
  EXPECT_EQ(engine.Eval("undefined"), "");
  EXPECT_EQ(engine.Eval("[1, 2]"), "1,2");
  EXPECT_EQ(engine.Run("get", {"1", "2", "3", "4", "5", "6", "7"}), "");
  EXPECT_NE(engine.LastError(), "");
}

TEST(ScriptEngineTest, FailuresGiveEmptyResultsAndLeaveCodeUsable) {
  ScriptEngine engine;
  engine.AddCode("function f() { return 'kept'; }");
  EXPECT_EQ(engine.Run("missing"), "");
  EXPECT_NE(engine.LastError(), "");
  EXPECT_FALSE(engine.ExecuteStatement("function ("));
  EXPECT_NE(engine.LastError(), "");
  EXPECT_EQ(engine.Run("f"), "kept");
  EXPECT_EQ(engine.LastError(), "");
  EXPECT_EQ(engine.Eval("throw new Error('boom')"), "");
  EXPECT_NE(engine.LastError().find("boom"), std::string::npos);
  EXPECT_EQ(engine.Eval("nosuchname.x"), "");
}

TEST(ScriptEngineTest, ResetDiscardsEverythingAndCopiesShare) {
  ScriptEngine engine;
  ScriptEngine copy = engine;
  engine.ExecuteStatement("var v = 7; function f() { return v; }");
  EXPECT_EQ(copy.Run("f"), "7");
  EXPECT_EQ(copy.ControlObject(), engine.ControlObject());
  engine.Reset();
  EXPECT_EQ(copy.Run("f"), "");
  EXPECT_NE(copy.LastError(), "");
}

TEST(ScriptEngineTest, LanguageAndProperties) {
  ScriptEngine engine;
  EXPECT_EQ(engine.Timeout(), 10000);
  EXPECT_EQ(engine.Timeout(500), 500);
  EXPECT_EQ(engine.State(1), 1);
  EXPECT_FALSE(engine.AllowUI(false));
  EXPECT_EQ(engine.SitehWnd(42), 42);
  engine.SetLanguage(1);
  EXPECT_FALSE(engine.ExecuteStatement("var a = 1"));
  EXPECT_NE(engine.LastError().find("VBScript"), std::string::npos);
  engine.SetLanguage(0);
  EXPECT_TRUE(engine.ExecuteStatement("var a = 1"));
}

TEST(ScriptEngineTest, ARunawayScriptIsStoppedAfterTheTimeout) {
  ScriptEngine engine;
  engine.Timeout(200);
  ASSERT_TRUE(engine.ExecuteStatement(
      "function spin() { while (true) {} }"
      "function stubborn() { for (;;) { try { while (true) {} } catch (e) {} } }"
      "function fine() { return 'still here'; }"));
  struct Case {
    const char* call;
    std::function<bool(ScriptEngine&)> failed;
  } cases[] = {
      {"Run spin", [](ScriptEngine& e) { return e.Run("spin").empty(); }},
      {"Run stubborn",
       [](ScriptEngine& e) { return e.Run("stubborn").empty(); }},
      {"ExecuteStatement",
       [](ScriptEngine& e) { return !e.ExecuteStatement("while (true) {}"); }},
      {"Eval", [](ScriptEngine& e) { return e.Eval("for (;;) {}").empty(); }},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.failed(engine)) << c.call;
    double seconds = std::chrono::duration<double>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    EXPECT_GE(seconds, 0.19) << c.call;
    EXPECT_LT(seconds, 5.0) << c.call;
    EXPECT_NE(engine.LastError().find("time-out"), std::string::npos)
        << c.call << ": " << engine.LastError();
    // The engine and its code stay usable.
    EXPECT_EQ(engine.Run("fine"), "still here") << c.call;
    EXPECT_EQ(engine.LastError(), "");
  }
}

}  // namespace
}  // namespace ambertide
