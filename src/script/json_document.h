// A parsed platform answer, read and written by path. Paths are member names
// joined by "." with "[N]" indexes, optionally beginning with "[N]":
// "data.song.list[0].title", "[0].x". Every read that fails gives the empty
// value of its type ("", 0, false); no operation throws or reports errors.
#ifndef AMBERTIDE_SCRIPT_JSON_DOCUMENT_H_
#define AMBERTIDE_SCRIPT_JSON_DOCUMENT_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ambertide {

class JsonDocument {
 public:
  // An empty object.
  JsonDocument();
  // Copies share one value: a write through either is seen by both, until
  // one of them parses a new answer.
  JsonDocument(const JsonDocument&) = default;
  JsonDocument& operator=(const JsonDocument&) = default;

  // Loads a JSON value or a script object literal (single-quoted strings,
  // unquoted member names); nothing in it is ever run. Anything else (a call
  // such as cb({...}), operators, identifiers, a literal null) leaves the
  // document null and returns false. The earlier value is forgotten.
  bool Parse(std::string_view text);

  // The value at `path` as text: strings as they are, numbers as "%.13g"
  // (or, for a path beginning with "[", in the engine's shortest form),
  // true/false, and "" for objects, arrays, null and anything missing.
  // With `asJson`, the JSON text of the value instead.
  std::string GetText(std::string_view path, bool asJson = false) const;
  double GetNumber(std::string_view path) const;
  // A whole number too large for a double to hold exactly (an id beyond
  // 2^53), in plain decimal as the answer wrote it; "" for anything else.
  std::string GetExactInteger(std::string_view path) const;
  std::string GetJson(std::string_view path) const;
  std::string ToText() const;
  // 6 string, 2 number, 1 boolean, 4 object, 5 array, 0 null or missing
  // member, -1 when the path cannot be evaluated.
  int TypeOf(std::string_view path) const;
  // The length of an array, the number of members of an object; 0 for
  // anything else and when the path fails.
  int MemberCount(std::string_view path) const;
  bool HasMember(std::string_view path) const;
  int ListKeys(std::string_view path, std::vector<std::string>& keys) const;
  // The first path under `root` (breadth first, at most `maxDepth` levels
  // down) whose value is an object in which every name of `members` has a
  // value other than null; "" when none does. Only members whose names a
  // path can spell ("a_1", not "a-b") are entered. One walk of the tree.
  std::string FindObjectWith(std::string_view root,
                             const std::vector<std::string>& members,
                             int maxDepth) const;
  JsonDocument GetSubDocument(std::string_view path) const;
  JsonDocument GetItemDocument(int index, std::string_view path) const;
  std::string GetItemText(int index, std::string_view path,
                          bool asJson = false) const;

  // Writes. With `asScript` the value is read as a literal (as Parse reads
  // it); otherwise it is taken as the text between single quotes, so a quote
  // inside it makes the write fail. A failed write changes nothing.
  void SetMember(std::string_view path, std::string_view value,
                 bool asScript = false);
  void SetMemberScript(std::string_view path, std::string_view value);
  void SetMemberNumber(std::string_view path, double number);
  void SetRoot(std::string_view value, bool asScript = false);
  void AppendToArray(std::string_view value, std::string_view path,
                     bool asScript = false);
  void SetItem(int index, std::string_view value, bool asScript = false);
  void RemoveItem(int index);
  // `path` has the form M[N]: removes item N of the array at M.
  void RemoveItemAt(std::string_view path);
  // 0 or 4: an empty object; 5: an empty array; other kinds do nothing.
  void Reset(int kind = 0);
  void Clear();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ambertide

#endif  // AMBERTIDE_SCRIPT_JSON_DOCUMENT_H_
