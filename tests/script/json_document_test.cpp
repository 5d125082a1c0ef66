#include "script/json_document.h"

#include <gtest/gtest.h>

#include "script/js_literal.h"
#include "support/fixtures.h"

namespace ambertide {
namespace {

using ::ambertide::testing::ReadFixture;

JsonDocument Parsed(std::string_view text) {
  JsonDocument doc;
  EXPECT_TRUE(doc.Parse(text)) << text;
  return doc;
}

TEST(JsonDocumentTest, ReadsByPath) {
  JsonDocument doc = Parsed(R"({"a":{"b":[1,2,3]},"s":"x","n":null})");
  EXPECT_EQ(doc.GetText("a.b[1]"), "2");
  EXPECT_EQ(doc.MemberCount("a.b"), 3);
  EXPECT_EQ(doc.GetText("a.b", true), "[1,2,3]");
  EXPECT_EQ(doc.GetText("a.b"), "");  // never an identifier
  EXPECT_EQ(doc.GetText("a"), "");
  EXPECT_EQ(doc.GetText("n"), "");
  EXPECT_EQ(doc.GetText("missing"), "");
  EXPECT_EQ(doc.GetText("missing.deeper"), "");
  EXPECT_EQ(doc.GetText("s.length"), "1");
  EXPECT_EQ(doc.GetJson("a"), R"({"b":[1,2,3]})");
  EXPECT_EQ(doc.ToText(), R"({"a":{"b":[1,2,3]},"s":"x","n":null})");
  EXPECT_TRUE(doc.HasMember("a.b"));
  EXPECT_FALSE(doc.HasMember("n"));
  EXPECT_FALSE(doc.HasMember("x.y"));

  JsonDocument root_array = Parsed(R"([{"x":"y","n":0.1}])");
  EXPECT_EQ(root_array.GetText("[0].x"), "y");
  EXPECT_EQ(root_array.GetText("[0].n"), "0.1");
  EXPECT_EQ(root_array.MemberCount("[0]"), 2);
  EXPECT_EQ(root_array.GetItemText(0, "", true), R"({"x":"y","n":0.1})");

  JsonDocument empty_a = Parsed(R"({"a":{}})");
  EXPECT_EQ(empty_a.GetText("a.c.d"), "");
  EXPECT_EQ(empty_a.TypeOf("a.c.d"), -1);
  EXPECT_EQ(empty_a.TypeOf("a.c"), 0);
}

TEST(JsonDocumentTest, Numbers) {
  JsonDocument doc = Parsed(
      R"({"half":0.5,"twelve":123456789012,"seventeen":12345678901234567,)"
      R"("int":1234567,"neg":-2.5e-7,"big":1e21,"list":[12345678901234567,1e21,1.5e-7]})");
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"half", "0.5"},
      {"twelve", "123456789012"},
      {"seventeen", "1.234567890123e+16"},
      {"int", "1234567"},
      {"neg", "-2.5e-07"},
      {"big", "1e+21"},
      // A path that begins with "[" reads through the engine's own form.
      {"list[0]", "1.234567890123e+16"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(doc.GetText(c.path), c.expected) << c.path;
  // Only a whole number a double cannot hold is kept exactly, for ids.
  struct Exact {
    std::string path, expected;
  } exact[] = {{"seventeen", "12345678901234567"},
               {"list[0]", "12345678901234567"},
               {"twelve", ""},
               {"big", ""},
               {"half", ""},
               {"missing", ""}};
  for (const Exact& c : exact)
    EXPECT_EQ(doc.GetExactInteger(c.path), c.expected) << c.path;
  EXPECT_EQ(Parsed(R"({"n":-12345678901234567})").GetExactInteger("n"),
            "-12345678901234567");
  EXPECT_EQ(Parsed(R"({"n":"12345678901234567"})").GetExactInteger("n"), "");
  EXPECT_DOUBLE_EQ(doc.GetNumber("seventeen"), 12345678901234567.0);
  JsonDocument arr = Parsed("[12345678901234567,1e21,1.5e-7,100,0.000001]");
  EXPECT_EQ(arr.GetText("[0]"), "12345678901234568");
  EXPECT_EQ(arr.GetText("[1]"), "1e+21");
  EXPECT_EQ(arr.GetText("[2]"), "1.5e-7");
  EXPECT_EQ(arr.GetText("[3]"), "100");
  EXPECT_EQ(arr.GetText("[4]"), "0.000001");
  EXPECT_DOUBLE_EQ(doc.GetNumber("half"), 0.5);
  EXPECT_EQ(doc.GetNumber("missing"), 0);
}

TEST(JsonDocumentTest, MemberCountsTypesAndKeys) {
  EXPECT_EQ(Parsed("{}").MemberCount(""), 0);
  JsonDocument pq = Parsed("{p:1,q:2}");
  EXPECT_EQ(pq.MemberCount(""), 2);
  std::vector<std::string> keys;
  EXPECT_EQ(pq.ListKeys("", keys), 2);
  EXPECT_EQ(keys, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(pq.MemberCount("x.y"), 0);

  JsonDocument types =
      Parsed(R"({"s":"t","n":1,"b":true,"o":{},"a":[],"z":null})");
  struct Case {
    std::string path;
    int type;
  } cases[] = {{"s", 6}, {"n", 2},       {"b", 1},    {"o", 4}, {"a", 5},
               {"z", 0}, {"nothing", 0}, {"[0]", -1}, {"", 4},  {"a..b", -1}};
  for (const Case& c : cases) EXPECT_EQ(types.TypeOf(c.path), c.type) << c.path;
  EXPECT_EQ(types.GetText("b"), "true");
}

TEST(JsonDocumentTest, ParseAcceptsLiteralsAndRunsNothing) {
  struct Case {
    std::string text;
    bool ok;
    std::string toText;
  } cases[] = {
      {R"({"a":1})", true, R"({"a":1})"},
      {"{'a':'x\\'y', b: [1, 2,], c: {d: \"\\u0041\\x42\"},}", true,
       R"({"a":"x'y","b":[1,2],"c":{"d":"AB"}})"},
      {"{a:1, a:2, b:3}", true, R"({"a":2,"b":3})"},
      {"{1: 'x', 0x10: 'y', 1.50: 'z'}", true,
       R"({"1":"x","16":"y","1.5":"z"})"},
      {"/* c */ [1, .5, -0.25, 1e3] // end", true, "[1,0.5,-0.25,1000]"},
      {"\"[1,2]\"", true, "[1,2]"},  // eval runs the string once more
      {"'\"text\"'", true, "\"text\""},
      {"", false, ""},
      {"   ", false, ""},
      {"null", false, "null"},
      {"cb({\"a\":1})", false, "null"},
      {"{\"a\":1} + 1", false, "null"},
      {"{a: undefined}", false, "null"},
      {"{a: b}", false, "null"},
      {"'abc'", false, "null"},
      {"1); alert(1", false, "null"},
      {"{\"a\":1", false, "null"},
      {"'unterminated", false, "null"},
      {"[1,,2]", false, "null"},
      {"{\"a\":\"x\ny\"}", false, "null"},
  };
  for (const Case& c : cases) {
    JsonDocument doc;
    EXPECT_EQ(doc.Parse(c.text), c.ok) << c.text;
    EXPECT_EQ(doc.ToText(), c.toText) << c.text;
  }
  // A second Parse forgets the first value entirely.
  JsonDocument doc = Parsed(R"({"a":1})");
  EXPECT_FALSE(doc.Parse("nonsense"));
  EXPECT_EQ(doc.GetText("a"), "");
  EXPECT_TRUE(doc.Parse(R"({"b":2})"));
  EXPECT_EQ(doc.GetText("a"), "");
  EXPECT_EQ(doc.GetText("b"), "2");
}

TEST(JsonDocumentTest, StringsAndEscapes) {
  JsonDocument doc = Parsed(
      R"({"e":"\ud83d\ude00","k":"한국어","c":"a\u0001\u007f\u00ad\ufeff\/b","q":"\"\\"})");
  EXPECT_EQ(doc.GetText("e"), "😀");
  EXPECT_EQ(doc.GetText("k"), "한국어");
  EXPECT_EQ(doc.GetText("e", true), "\"😀\"");
  EXPECT_EQ(doc.GetText("c", true), R"("a\u0001\u007f\u00ad\ufeff/b")");
  EXPECT_EQ(doc.GetText("q", true), R"("\"\\")");
  EXPECT_EQ(doc.GetText("e.length"), "2");
  // A half of a surrogate pair alone has no UTF-8 form.
  JsonDocument halves = Parsed(
      R"({"h":"a\ud83db","l":"\ude00","e":"\ud83d","r":"\ude00\ud83d"})");
  EXPECT_EQ(halves.GetText("h"), "a\uFFFDb");
  EXPECT_EQ(halves.GetText("l"), "\uFFFD");
  EXPECT_EQ(halves.GetText("e"), "\uFFFD");
  EXPECT_EQ(halves.GetText("r"), "\uFFFD\uFFFD");
}

TEST(JsonDocumentTest, Writes) {
  JsonDocument doc = Parsed(R"({"a":{"b":1},"list":[1,2,3]})");
  doc.SetMember("a.c", "text");
  EXPECT_EQ(doc.GetText("a.c"), "text");
  doc.SetMember("a.c", "it's");  // the quote breaks the literal
  EXPECT_EQ(doc.GetText("a.c"), "text");
  doc.SetMember("a.c", "tab\\there");
  EXPECT_EQ(doc.GetText("a.c"), "tab\there");
  doc.SetMember("a.o", "", true);
  EXPECT_EQ(doc.GetJson("a.o"), "{}");
  doc.SetMember("a.o", "[1,{x:2}]", true);
  EXPECT_EQ(doc.GetJson("a.o"), R"([1,{"x":2}])");
  doc.SetMember("a.o", "alert(1)", true);
  EXPECT_EQ(doc.GetJson("a.o"), R"([1,{"x":2}])");
  doc.SetMember("missing.x", "v");  // no container: nothing happens
  EXPECT_EQ(doc.TypeOf("missing"), 0);
  doc.SetMemberNumber("a.n", 0.5);
  EXPECT_EQ(doc.GetText("a.n"), "0.5");
  doc.SetMemberScript("a.s", "'\"q\"'");
  EXPECT_EQ(doc.GetText("a.s"), "q");

  doc.AppendToArray("4", "list", true);
  doc.AppendToArray("five", "list");
  doc.AppendToArray("x", "a.b");  // not an array: becomes one
  EXPECT_EQ(doc.GetJson("list"), R"([1,2,3,4,"five"])");
  EXPECT_EQ(doc.GetJson("a.b"), R"(["x"])");
  doc.RemoveItemAt("list[1]");
  EXPECT_EQ(doc.GetJson("list"), R"([1,3,4,"five"])");

  JsonDocument arr = Parsed("[1,2,3]");
  arr.SetItem(1, "b");
  arr.SetItem(4, "{z:1}", true);
  EXPECT_EQ(arr.ToText(), R"([1,"b",3,null,{"z":1}])");
  EXPECT_EQ(arr.MemberCount(""), 5);
  arr.RemoveItem(-1);
  arr.RemoveItem(0);
  EXPECT_EQ(arr.ToText(), R"(["b",3,null])");
  arr.SetRoot("{r:1}", true);
  EXPECT_EQ(arr.ToText(), R"({"r":1})");
  arr.SetRoot("plain");
  EXPECT_EQ(arr.ToText(), "\"plain\"");
  arr.Reset(5);
  EXPECT_EQ(arr.ToText(), "[]");
  arr.Reset(3);
  EXPECT_EQ(arr.ToText(), "[]");
  arr.Reset(4);
  EXPECT_EQ(arr.ToText(), "{}");
  arr.SetRoot("[1]", true);
  arr.Clear();
  EXPECT_EQ(arr.ToText(), "{}");
}

TEST(JsonDocumentTest, CopiesShareOneValueAndSubDocumentsDoNot) {
  JsonDocument doc = Parsed(R"({"a":{"b":[1,2]}})");
  JsonDocument copy = doc;
  copy.SetMember("x", "1");
  EXPECT_EQ(doc.GetText("x"), "1");
  JsonDocument sub = doc.GetSubDocument("a");
  sub.SetMember("y", "2");
  EXPECT_EQ(doc.GetText("a.y"), "");
  EXPECT_EQ(sub.GetText("b[1]"), "2");
  EXPECT_EQ(doc.GetItemDocument(1, "a.b").ToText(), "2");
}

TEST(JsonDocumentTest, HostileAnswers) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  JsonDocument doc;
  EXPECT_FALSE(doc.Parse(deep));
  std::string deep_objects;
  for (int i = 0; i < 100000; ++i) deep_objects += "{\"a\":";
  EXPECT_FALSE(doc.Parse(deep_objects + "1" + std::string(100000, '}')));

  // Values are counted: an answer of more than the limit is refused before
  // it fills memory, one within it reads whole.
  auto listing = [](int items) {
    std::string text = "{\"list\":[";
    for (int i = 0; i < items; ++i) text += "{\"id\":12345,\"n\":\"abc\"},";
    return text + "{}]}";
  };
  std::string big = listing(500000);
  ASSERT_GT(big.size(), 10u << 20);
  EXPECT_FALSE(doc.Parse(big));
  std::string zeros;
  for (size_t i = 0; i < kMaxLiteralValues; ++i) zeros += "0,";
  EXPECT_FALSE(doc.Parse("[" + zeros + "0]"));
  zeros.pop_back();
  zeros.pop_back();
  EXPECT_TRUE(doc.Parse("[" + zeros + "]"));  // the array counts too
  EXPECT_TRUE(doc.Parse(listing(60000)));
  EXPECT_EQ(doc.MemberCount("list"), 60001);
  EXPECT_EQ(doc.GetText("list[59999].n"), "abc");

  std::string many = "{";
  for (int i = 0; i < 100000; ++i) {
    // Appended, not `"k" + std::to_string(...)`: GCC 12 at -O3 gives a
    // false -Wrestrict on that inlined concatenation.
    many += 'k';
    many += std::to_string(i % 5000);
    many += ":1,";
  }
  many += "z:2}";
  EXPECT_TRUE(doc.Parse(many));
  EXPECT_EQ(doc.MemberCount(""), 5001);

  // Invalid UTF-8 inside strings is kept as it is.
  EXPECT_TRUE(doc.Parse("{\"s\":\"a\xff\xfe b\"}"));
  EXPECT_EQ(doc.GetText("s"), "a\xff\xfe b");
  const std::vector<std::string> bad_answers = {
      "{\"s\":\"abc", "['a",     "{a:",
      "[1,2",         "\"\\u12", std::string("{\"a\":\0}", 7),
      "/* open"};
  for (const std::string& bad : bad_answers) {
    EXPECT_FALSE(doc.Parse(bad)) << bad;
    EXPECT_EQ(doc.GetText("s"), "");
  }
}

TEST(JsonDocumentTest, FindObjectWithSearchesBreadthFirst) {
  JsonDocument doc = Parsed(
      R"({"a":{"b":{"x":1,"y":2}},"list":[{"x":1},{"x":1,"y":null},)"
      R"({"x":1,"y":0}],"c-d":{"x":1,"y":1},"e":{"f":{"g":{"x":1,"y":3}}}})");
  struct Case {
    std::string root;
    std::vector<std::string> members;
    int maxDepth;
    std::string expected;
  } cases[] = {
      {"", {"x", "y"}, 6, "a.b"},  // level 2, before list[2]
      {"list", {"x", "y"}, 6, "list[2]"},  // a null member is none
      {"", {"x", "y"}, 1, ""},  // "c-d" cannot be spelled in a path
      {"e", {"x", "y"}, 2, "e.f.g"},
      {"e", {"x", "y"}, 1, ""},
      {"", {"g"}, 6, "e.f"},
      {"", {}, 6, ""},                   // the root itself
      {"nowhere", {"x"}, 6, ""},
      {"", {"zzz"}, 6, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.FindObjectWith(c.root, c.members, c.maxDepth), c.expected)
        << c.root << " " << c.maxDepth;
  }
}

TEST(JsonDocumentTest, LargeObjectsReadAndWriteByName) {
  std::string text = "{";
  for (int i = 0; i < 1000; ++i) {
    text += "\"k";
    text += std::to_string(i);
    text += "\":";
    text += std::to_string(i);
    text += ",";
  }
  JsonDocument doc = Parsed(text + "\"k\":{\"z\":1}}");
  EXPECT_EQ(doc.GetText("k999"), "999");
  EXPECT_EQ(doc.GetText("k0"), "0");
  EXPECT_EQ(doc.GetText("k1000"), "");
  EXPECT_EQ(doc.GetText("k.z"), "1");
  // Writes are seen by the next read, also of members added after the first
  // read of the object.
  doc.SetMemberNumber("k999", 7);
  doc.SetMemberNumber("k1000", 8);
  doc.SetMember("k.z", "w");
  EXPECT_EQ(doc.GetText("k999"), "7");
  EXPECT_EQ(doc.GetText("k1000"), "8");
  EXPECT_EQ(doc.GetText("k.z"), "w");
  JsonDocument copy = doc;
  copy.Reset(5);
  EXPECT_EQ(doc.GetText("k999"), "");
}

TEST(JsonDocumentTest, RecordedAnswers) {
  JsonDocument qq =
      Parsed(ReadFixture("qq-search-client_search_cp-newjson1-2018-zard-"
                         "envelope-reconstructed.json"));
  EXPECT_EQ(qq.GetText("data.song.list[0].album.mid"), "002I5ewH2gtM7o");
  EXPECT_EQ(qq.MemberCount("data.song.list"), 1);
  JsonDocument kuwo = Parsed(
      ReadFixture("kuwo-search-r.s-pc-nonstrict-2026-qingtian-fragment.txt"));
  EXPECT_EQ(kuwo.GetText("abslist[0].SONGNAME"), "晴天&nbsp;(KTV版伴奏)");
  EXPECT_EQ(kuwo.GetText("abslist[1].ARTIST"), "周杰伦\\u0026五月天");
  JsonDocument jsonp;
  EXPECT_FALSE(jsonp.Parse(ReadFixture("qq-musicexpress-jsonp-2017.txt")));
}

}  // namespace
}  // namespace ambertide
