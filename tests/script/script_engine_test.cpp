#include "script/script_engine.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ambertide
