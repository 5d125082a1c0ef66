#include "script/json_document.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "script/js_literal.h"
#include "script/js_text.h"
#include "text/text.h"

namespace ambertide {

// Documents keep their value in a tree and evaluate the same expressions
// the script engine would ("da.data.list[0].id", "JSON.stringify(da.a)"),
// restricted to member and index access.
namespace {

// Objects with more members than this get an index, so that reading a
// member does not walk the member list.
constexpr size_t kIndexedMembers = 32;

// Where each member of the large objects of one tree sits, built as reads
// meet the objects. Any write to the tree drops it: positions and
// addresses may change.
class MemberIndex {
 public:
  // The member `key` of `object`, or nullptr.
  const JsonValue* Find(const JsonValue& object, const std::string& key) {
    const auto& members = object.get_ref<const JsonValue::object_t&>();
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, fresh] = objects_.try_emplace(&object);
    if (fresh) {
      it->second.reserve(members.size());
      for (size_t i = 0; i < members.size(); ++i) {
        it->second.emplace((members.begin() + i)->first, i);
      }
    }
    auto found = it->second.find(key);
    return found == it->second.end()
               ? nullptr
               : &(members.begin() + found->second)->second;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    objects_.clear();
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const JsonValue*,
                     std::unordered_map<std::string_view, size_t>>
      objects_;
};

}  // namespace

struct JsonDocument::State {
  JsonValue root = JsonValue::object();
  MemberIndex index;
};

namespace {

const JsonValue& Undefined() {
  static const JsonValue value(JsonValue::value_t::discarded);
  return value;
}

bool IsIdentStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '$' || c >= 0x80;
}
bool IsIdentPart(unsigned char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

struct Accessor {
  std::string key;       // the property name, as the engine would form it
  long long index = -1;  // the array index, when the key is one
};

// Parses "da" followed by ".name" and "[N]" steps. nullopt is a syntax
// error: the whole expression would fail to evaluate.
std::optional<std::vector<Accessor>> ParseExpression(std::string_view expr) {
  if (expr.substr(0, 2) != "da") return std::nullopt;
  size_t pos = 2;
  if (pos < expr.size() && IsIdentPart(static_cast<unsigned char>(expr[pos]))) {
    return std::nullopt;  // another variable, such as "data"
  }
  std::vector<Accessor> steps;
  while (pos < expr.size()) {
    Accessor step;
    if (expr[pos] == '.') {
      ++pos;
      size_t start = pos;
      if (pos >= expr.size() ||
          !IsIdentStart(static_cast<unsigned char>(expr[pos]))) {
        return std::nullopt;
      }
      while (pos < expr.size() &&
             IsIdentPart(static_cast<unsigned char>(expr[pos]))) {
        ++pos;
      }
      step.key = std::string(expr.substr(start, pos - start));
    } else if (expr[pos] == '[') {
      ++pos;
      while (pos < expr.size() && expr[pos] == ' ') ++pos;
      bool negative = pos < expr.size() && expr[pos] == '-';
      if (negative) ++pos;
      size_t start = pos;
      while (pos < expr.size() && expr[pos] >= '0' && expr[pos] <= '9') ++pos;
      if (pos == start) return std::nullopt;
      double number = 0;
      for (size_t i = start; i < pos; ++i)
        number = number * 10 + (expr[i] - '0');
      if (negative) number = -number;
      while (pos < expr.size() && expr[pos] == ' ') ++pos;
      if (pos >= expr.size() || expr[pos] != ']') return std::nullopt;
      ++pos;
      step.key = JsNumberToText(number);
      if (!negative && number < 9007199254740992.0) {
        step.index = static_cast<long long>(number);
      }
    } else {
      return std::nullopt;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// UTF-16 code units of a UTF-8 text, as the engine counts string length.
std::vector<std::string> Utf16Units(const std::string& s) {
  std::vector<std::string> units;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (i + len > s.size()) len = 1;
    units.push_back(s.substr(i, len));
    if (len == 4) units.emplace_back();  // the low surrogate of a pair
    i += len;
  }
  return units;
}

// The result of evaluating an expression: an error, or a value (which may
// be the undefined value) either inside the tree or computed.
class Ref {
 public:
  static Ref Error() { return Ref(); }
  static Ref Of(const JsonValue* value) {
    Ref r;
    r.ptr_ = value;
    return r;
  }
  static Ref Owned(JsonValue value) {
    Ref r;
    r.owned_ = std::move(value);
    r.ptr_ = nullptr;
    r.has_owned_ = true;
    return r;
  }
  bool error() const { return ptr_ == nullptr && !has_owned_; }
  const JsonValue& value() const { return ptr_ ? *ptr_ : owned_; }
  bool nullish() const {
    return !error() && (value().is_null() || value().is_discarded());
  }

 private:
  const JsonValue* ptr_ = nullptr;
  JsonValue owned_;
  bool has_owned_ = false;
};

Ref Step(const Ref& base, const Accessor& step, MemberIndex* index) {
  if (base.error() || base.nullish()) return Ref::Error();
  const JsonValue& v = base.value();
  if (v.is_object()) {
    if (index != nullptr && v.size() > kIndexedMembers) {
      const JsonValue* member = index->Find(v, step.key);
      return Ref::Of(member != nullptr ? member : &Undefined());
    }
    auto it = v.find(step.key);
    return it == v.end() ? Ref::Of(&Undefined()) : Ref::Of(&*it);
  }
  if (v.is_array()) {
    if (step.index >= 0 && static_cast<size_t>(step.index) < v.size()) {
      return Ref::Of(&v[static_cast<size_t>(step.index)]);
    }
    if (step.key == "length") return Ref::Owned(static_cast<double>(v.size()));
    return Ref::Of(&Undefined());
  }
  if (v.is_string()) {
    std::vector<std::string> units =
        Utf16Units(v.get_ref<const std::string&>());
    if (step.index >= 0 && static_cast<size_t>(step.index) < units.size()) {
      return Ref::Owned(units[static_cast<size_t>(step.index)]);
    }
    if (step.key == "length") {
      return Ref::Owned(static_cast<double>(units.size()));
    }
  }
  return Ref::Of(&Undefined());
}

// The parsed expression `steps` evaluated from `root`; `index` (when given)
// must belong to the tree `root` is in.
Ref EvaluateSteps(const JsonValue& root,
                  const std::optional<std::vector<Accessor>>& steps,
                  MemberIndex* index) {
  if (!steps) return Ref::Error();
  Ref current = Ref::Of(&root);
  for (const Accessor& step : *steps) current = Step(current, step, index);
  return current;
}

// `expr` evaluated from `root`, as EvaluateSteps does.
Ref Evaluate(const JsonValue& root, std::string_view expr,
             MemberIndex* index = nullptr) {
  return EvaluateSteps(root, ParseExpression(expr), index);
}

// The engine's conversion of a value to text; objects and arrays give "" so
// that no lookup takes one for an identifier.
std::string AsText(const Ref& ref) {
  if (ref.error()) return std::string();
  const JsonValue& v = ref.value();
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return JsNumberToText(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return std::string();
}

double AsNumber(const Ref& ref) {
  if (ref.error()) return 0;
  const JsonValue& v = ref.value();
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    std::string text = TrimWhitespace(v.get_ref<const std::string&>());
    double d = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), d);
    if (!text.empty() && result.ec == std::errc() &&
        result.ptr == text.data() + text.size()) {
      return d;
    }
  }
  return 0;
}

std::string Stringify(const Ref& ref) {
  return ref.error() ? std::string() : StringifyJson(ref.value());
}

std::string Sep(std::string_view path) {
  return (!path.empty() && path[0] == '[') ? "" : ".";
}

std::string DotPath(std::string_view path) {
  return path.empty() ? std::string("da") : "da." + std::string(path);
}

// Assigns `value` to the target of `expr` ("da.a.b", "da[3]"), as the
// engine would: a missing or null container fails, a primitive one ignores
// the write, an array index past the end pads with undefined.
void Assign(JsonValue& root, std::string_view expr, JsonValue value) {
  auto steps = ParseExpression(expr);
  if (!steps) return;
  if (steps->empty()) {
    root = std::move(value);
    return;
  }
  JsonValue* container = &root;
  for (size_t i = 0; i + 1 < steps->size(); ++i) {
    JsonValue& v = *container;
    const Accessor& step = (*steps)[i];
    if (v.is_object()) {
      auto it = v.find(step.key);
      if (it == v.end()) return;  // reading a member of undefined
      container = &*it;
    } else if (v.is_array() && step.index >= 0 &&
               static_cast<size_t>(step.index) < v.size()) {
      container = &v[static_cast<size_t>(step.index)];
    } else {
      return;
    }
  }
  const Accessor& last = steps->back();
  JsonValue& target = *container;
  if (target.is_object()) {
    auto& members = target.get_ref<JsonValue::object_t&>();
    auto it = members.find(last.key);
    if (it != members.end()) {
      it->second = std::move(value);
    } else {
      members.emplace_back(last.key, std::move(value));
    }
  } else if (target.is_array() && last.index >= 0 && last.index < (1LL << 24)) {
    size_t at = static_cast<size_t>(last.index);
    while (target.size() <= at) target.push_back(Undefined());
    target[at] = std::move(value);
  }
}

std::string IntText(long long n) { return std::to_string(n); }

}  // namespace

JsonDocument::JsonDocument() : state_(std::make_shared<State>()) {}

bool JsonDocument::Parse(std::string_view text) {
  // A fresh value, not shared with earlier copies.
  state_ = std::make_shared<State>();
  state_->root = nullptr;
  std::optional<JsonValue> value = EvalLiteralArgument(text);
  if (!value) return false;
  state_->root = std::move(*value);
  return !(state_->root.is_null() || state_->root.is_discarded());
}

std::string JsonDocument::GetText(std::string_view path, bool asJson) const {
  std::string expr = "da" + Sep(path) + std::string(path);
  if (asJson) return Stringify(Evaluate(state_->root, expr, &state_->index));
  if (TypeOf(path) == 2) return FormatG13(GetNumber(path));
  return AsText(Evaluate(state_->root, expr, &state_->index));
}

double JsonDocument::GetNumber(std::string_view path) const {
  return AsNumber(
      Evaluate(state_->root, "da." + std::string(path), &state_->index));
}

std::string JsonDocument::GetJson(std::string_view path) const {
  return Stringify(
      Evaluate(state_->root, "da." + std::string(path), &state_->index));
}

std::string JsonDocument::ToText() const { return StringifyJson(state_->root); }

std::string JsonDocument::GetExactInteger(std::string_view path) const {
  Ref ref = Evaluate(state_->root, DotPath(path), &state_->index);
  if (ref.error() || ref.nullish()) return std::string();
  const JsonValue& v = ref.value();
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  return std::string();
}

int JsonDocument::TypeOf(std::string_view path) const {
  Ref ref = Evaluate(state_->root, DotPath(path), &state_->index);
  if (ref.error()) return -1;
  if (ref.nullish()) return 0;
  const JsonValue& v = ref.value();
  if (v.is_string()) return 6;
  if (v.is_number()) return 2;
  if (v.is_boolean()) return 1;
  if (v.is_array()) return 5;
  if (v.is_object()) return 4;
  return -1;
}

int JsonDocument::MemberCount(std::string_view path) const {
  std::string expr =
      path.empty() ? std::string("da") : "da" + Sep(path) + std::string(path);
  Ref ref = Evaluate(state_->root, expr, &state_->index);
  if (ref.error() || ref.nullish()) return 0;
  const JsonValue& v = ref.value();
  // Scalars count 0: a lookup that meets a text where it expected a list
  // should see an empty list, not the text's length.
  if (v.is_array() || v.is_object()) return static_cast<int>(v.size());
  return 0;
}

bool JsonDocument::HasMember(std::string_view path) const {
  Ref ref = Evaluate(state_->root, "da." + std::string(path), &state_->index);
  return !ref.error() && !ref.nullish();
}

int JsonDocument::ListKeys(std::string_view path,
                           std::vector<std::string>& keys) const {
  keys.clear();
  Ref ref = Evaluate(state_->root, DotPath(path), &state_->index);
  if (ref.error() || ref.nullish()) return 0;
  const JsonValue& v = ref.value();
  if (v.is_object()) {
    for (const auto& [key, item] : v.items()) {
      // The two helpers every object inherits are not the answer's keys.
      if (key == "toJSONString" || key == "parseJSON") continue;
      keys.push_back(key);
    }
  } else if (v.is_array()) {
    for (size_t i = 0; i < v.size(); ++i) keys.push_back(std::to_string(i));
  } else if (v.is_string()) {
    size_t n = Utf16Units(v.get<std::string>()).size();
    for (size_t i = 0; i < n; ++i) keys.push_back(std::to_string(i));
  }
  return static_cast<int>(keys.size());
}

std::string JsonDocument::FindObjectWith(
    std::string_view root, const std::vector<std::string>& members,
    int maxDepth) const {
  Ref start = Evaluate(state_->root, DotPath(root), &state_->index);
  if (start.error() || start.nullish()) return std::string();
  struct Node {
    const JsonValue* value;
    std::string path;
  };
  // Each member is parsed once, not again for every object visited.
  std::vector<std::optional<std::vector<Accessor>>> member_steps;
  member_steps.reserve(members.size());
  for (const std::string& member : members) {
    member_steps.push_back(ParseExpression("da." + member));
  }
  std::vector<Node> level = {{&start.value(), std::string(root)}};
  for (int depth = 0; depth <= maxDepth && !level.empty(); ++depth) {
    std::vector<Node> next;
    for (const Node& node : level) {
      const JsonValue& v = *node.value;
      if (v.is_object()) {
        bool all = true;
        for (const auto& steps : member_steps) {
          Ref ref = EvaluateSteps(v, steps, &state_->index);
          all = all && !ref.error() && !ref.nullish();
        }
        if (all) return node.path;
        for (const auto& [key, child] : v.items()) {
          if (key == "toJSONString" || key == "parseJSON") continue;
          bool spelled = !key.empty() &&
                         ((key[0] >= 'a' && key[0] <= 'z') ||
                          (key[0] >= 'A' && key[0] <= 'Z') || key[0] == '_') &&
                         std::all_of(key.begin(), key.end(), [](char c) {
                           return IsIdentPart(static_cast<unsigned char>(c));
                         });
          if (!spelled) continue;
          next.push_back(
              {&child, node.path.empty() ? key : node.path + "." + key});
        }
      } else if (v.is_array() && !node.path.empty()) {
        // A path cannot start with an index after the root's "." form.
        for (size_t i = 0; i < v.size(); ++i) {
          next.push_back({&v[i], node.path + "[" + std::to_string(i) + "]"});
        }
      }
    }
    level = std::move(next);
  }
  return std::string();
}

JsonDocument JsonDocument::GetSubDocument(std::string_view path) const {
  JsonDocument sub;
  sub.Parse(GetText(path, true));
  return sub;
}

JsonDocument JsonDocument::GetItemDocument(int index,
                                           std::string_view path) const {
  JsonDocument item;
  item.Parse(Stringify(Evaluate(state_->root,
                                DotPath(path) + "[" + IntText(index) + "]",
                                &state_->index)));
  return item;
}

std::string JsonDocument::GetItemText(int index, std::string_view path,
                                      bool asJson) const {
  Ref ref = Evaluate(state_->root, DotPath(path) + "[" + IntText(index) + "]",
                     &state_->index);
  return asJson ? Stringify(ref) : AsText(ref);
}

namespace {

// The right-hand side of an assignment: a literal, or the text between
// single quotes read as the engine reads a string literal.
std::optional<JsonValue> Operand(std::string_view value, bool asScript) {
  if (asScript) return ReadScriptLiteral(value);
  // Appended, not `"'" + std::string`: GCC 12 at -O3 warns (-Wrestrict)
  // about that inlined concatenation although it cannot overlap.
  std::string quoted(1, '\'');
  quoted.append(value).push_back('\'');
  return ReadScriptLiteral(quoted);
}

}  // namespace

void JsonDocument::SetMember(std::string_view path, std::string_view value,
                             bool asScript) {
  state_->index.Clear();  // the tree changes
  if (asScript) {
    SetMemberScript(path, value.empty() ? std::string_view("{}") : value);
    return;
  }
  if (auto operand = Operand(value, false)) {
    Assign(state_->root, "da." + std::string(path), std::move(*operand));
  }
}

void JsonDocument::SetMemberScript(std::string_view path,
                                   std::string_view value) {
  state_->index.Clear();  // the tree changes
  if (auto operand = EvalLiteralArgument(value)) {
    Assign(state_->root, "da." + std::string(path), std::move(*operand));
  }
}

void JsonDocument::SetMemberNumber(std::string_view path, double number) {
  state_->index.Clear();  // the tree changes
  if (auto operand = ReadScriptLiteral(FormatG13(number))) {
    Assign(state_->root, "da." + std::string(path), std::move(*operand));
  }
}

void JsonDocument::SetRoot(std::string_view value, bool asScript) {
  state_->index.Clear();  // the tree changes
  if (auto operand = Operand(value, asScript)) {
    state_->root = std::move(*operand);
  }
}

void JsonDocument::AppendToArray(std::string_view value, std::string_view path,
                                 bool asScript) {
  state_->index.Clear();  // the tree changes
  auto operand = Operand(value, asScript);
  if (!operand) return;
  std::string target = DotPath(path);
  Ref ref = Evaluate(state_->root, target);
  if (ref.error()) return;
  if (!ref.value().is_array()) {
    Assign(state_->root, target, JsonValue::array());
  }
  // Look the target up again: the assignment may not have taken (a
  // primitive container), and then there is nothing to push to.
  auto steps = ParseExpression(target);
  JsonValue* node = &state_->root;
  for (const Accessor& step : *steps) {
    if (node->is_object()) {
      auto it = node->find(step.key);
      if (it == node->end()) return;
      node = &*it;
    } else if (node->is_array() && step.index >= 0 &&
               static_cast<size_t>(step.index) < node->size()) {
      node = &(*node)[static_cast<size_t>(step.index)];
    } else {
      return;
    }
  }
  if (node->is_array()) node->push_back(std::move(*operand));
}

void JsonDocument::SetItem(int index, std::string_view value, bool asScript) {
  state_->index.Clear();  // the tree changes
  if (auto operand = Operand(value, asScript)) {
    Assign(state_->root, "da[" + IntText(index) + "]", std::move(*operand));
  }
}

void JsonDocument::RemoveItem(int index) {
  state_->index.Clear();  // the tree changes
  JsonValue& root = state_->root;
  if (!root.is_array()) return;
  long long size = static_cast<long long>(root.size());
  long long start = index < 0 ? std::max(size + index, 0LL) : index;
  if (start >= size) return;
  root.erase(static_cast<size_t>(start));
}

void JsonDocument::RemoveItemAt(std::string_view path) {
  state_->index.Clear();  // the tree changes
  std::string member = TextLeftOf(path, "[");
  std::string number = TextBetween(path, "[", "]");
  JsonDocument scratch;
  scratch.Parse(GetText(member, true));
  long long item = LeadingInteger(number);
  scratch.RemoveItem(
      static_cast<int>(std::clamp<long long>(item, INT32_MIN, INT32_MAX)));
  SetMemberScript(member, scratch.ToText());
}

void JsonDocument::Reset(int kind) {
  state_->index.Clear();  // the tree changes
  if (kind == 0 || kind == 4) {
    state_->root = JsonValue::object();
  } else if (kind == 5) {
    state_->root = JsonValue::array();
  }
}

void JsonDocument::Clear() {
  state_->index.Clear();
  state_->root = JsonValue::object();
}

}  // namespace ambertide
