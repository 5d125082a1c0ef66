#include "script/js_literal.h"

#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

#include "text/text.h"

namespace ambertide {
namespace {

bool IsIdentStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '$' || c >= 0x80;
}
bool IsIdentPart(unsigned char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

class LiteralReader {
 public:
  explicit LiteralReader(std::string_view text) : s_(text) {}

  // One value, then only white space up to the end (or an optional ";" when
  // reading a program).
  std::optional<JsonValue> ReadWhole(bool program) {
    SkipSpace();
    JsonValue value;
    if (!ReadValue(value, 0)) return std::nullopt;
    SkipSpace();
    if (program && pos_ < s_.size() && s_[pos_] == ';') {
      ++pos_;
      SkipSpace();
    }
    if (pos_ != s_.size()) return std::nullopt;
    return value;
  }

  bool AtEndAfterSpace() {
    SkipSpace();
    return pos_ == s_.size();
  }

  char Peek() { return pos_ < s_.size() ? s_[pos_] : '\0'; }

 private:
  bool StartsWith(std::string_view prefix) const {
    return s_.substr(pos_, prefix.size()) == prefix;
  }

  void SkipSpace() {
    while (pos_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
          c == '\f') {
        ++pos_;
      } else if (c != '/' && c < 0x80) {
        return;
      } else if (StartsWith("\xC2\xA0")) {  // no-break space
        pos_ += 2;
      } else if (StartsWith("\xEF\xBB\xBF") || StartsWith("\xE2\x80\xA8") ||
                 StartsWith("\xE2\x80\xA9") || StartsWith("\xE3\x80\x80")) {
        pos_ += 3;
      } else if (StartsWith("//")) {
        while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
      } else if (StartsWith("/*")) {
        size_t end = s_.find("*/", pos_ + 2);
        if (end == s_.npos) return;  // left for the caller to reject
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }

  bool ReadValue(JsonValue& out, int depth) {
    if (depth > kMaxLiteralDepth || pos_ >= s_.size()) return false;
    if (++values_ > kMaxLiteralValues) return false;
    char c = s_[pos_];
    if (c == '{') return ReadObject(out, depth);
    if (c == '[') return ReadArray(out, depth);
    if (c == '"' || c == '\'') {
      std::string text;
      if (!ReadString(text)) return false;
      out = std::move(text);
      return true;
    }
    if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
      size_t start = pos_;
      double d;
      if (!ReadNumber(d)) return false;
      out = d;
      KeepExactInteger(s_.substr(start, pos_ - start), d, out);
      return true;
    }
    if (IsIdentStart(static_cast<unsigned char>(c))) {
      std::string word = ReadIdentifier();
      if (word == "true") {
        out = true;
      } else if (word == "false") {
        out = false;
      } else if (word == "null") {
        out = nullptr;
      } else {
        return false;  // an identifier is a reference, not data
      }
      return true;
    }
    return false;
  }

  std::string ReadIdentifier() {
    size_t start = pos_;
    while (pos_ < s_.size() &&
           IsIdentPart(static_cast<unsigned char>(s_[pos_]))) {
      ++pos_;
    }
    return std::string(s_.substr(start, pos_ - start));
  }

  bool ReadObject(JsonValue& out, int depth) {
    ++pos_;  // '{'
    // Members are gathered with movable keys first: the tree's own member
    // list has const keys and would copy whole subtrees as it grows.
    std::vector<std::pair<std::string, JsonValue>> items;
    std::unordered_map<std::string, size_t> index;  // for large objects
    while (true) {
      SkipSpace();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == '}') {
        ++pos_;
        out = JsonValue::object();
        auto& members = out.get_ref<JsonValue::object_t&>();
        members.reserve(items.size());
        for (auto& [key, value] : items) {
          members.emplace_back(std::move(key), std::move(value));
        }
        return true;
      }
      std::string key;
      char c = s_[pos_];
      if (c == '"' || c == '\'') {
        if (!ReadString(key)) return false;
      } else if (c == '.' || (c >= '0' && c <= '9')) {
        double d;
        if (!ReadNumber(d)) return false;
        key = JsNumberToText(d);
      } else if (IsIdentStart(static_cast<unsigned char>(c))) {
        key = ReadIdentifier();
      } else {
        return false;
      }
      SkipSpace();
      if (pos_ >= s_.size() || s_[pos_] != ':') return false;
      ++pos_;
      SkipSpace();
      // A repeated name keeps its first place and takes the last value.
      size_t slot = items.size();
      if (items.size() < 16) {
        for (size_t i = 0; i < items.size(); ++i) {
          if (items[i].first == key) slot = i;
        }
      } else {
        if (index.empty()) {
          for (size_t i = 0; i < items.size(); ++i) {
            index.emplace(items[i].first, i);
          }
        }
        slot = index.emplace(key, items.size()).first->second;
      }
      if (slot == items.size()) items.emplace_back(std::move(key), nullptr);
      if (!ReadValue(items[slot].second, depth + 1)) return false;
      SkipSpace();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') {
        ++pos_;
      } else if (s_[pos_] != '}') {
        return false;
      }
    }
  }

  bool ReadArray(JsonValue& out, int depth) {
    ++pos_;  // '['
    out = JsonValue::array();
    while (true) {
      SkipSpace();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      out.push_back(nullptr);
      if (!ReadValue(out.back(), depth + 1)) return false;  // holes too
      SkipSpace();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') {
        ++pos_;
      } else if (s_[pos_] != ']') {
        return false;
      }
    }
  }

  bool ReadHexUnit(size_t digits, char32_t* value) {
    if (pos_ + digits > s_.size()) return false;
    char32_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
      int h = HexDigitValue(s_[pos_ + i]);
      if (h < 0) return false;
      v = v * 16 + static_cast<char32_t>(h);
    }
    pos_ += digits;
    *value = v;
    return true;
  }

  bool ReadString(std::string& out) {
    char quote = s_[pos_++];
    // A "\uD8xx" waiting for its low half. A half without its other one
    // has no UTF-8 form: it becomes U+FFFD.
    char32_t pending_high = 0;
    auto flush_high = [&] {
      if (pending_high) AppendUtf8(0xFFFD, out);
      pending_high = 0;
    };
    while (true) {
      if (pos_ >= s_.size()) return false;
      char c = s_[pos_];
      if (c == quote) {
        ++pos_;
        flush_high();
        return true;
      }
      if (c == '\n' || c == '\r') return false;
      if (c != '\\') {
        flush_high();
        size_t run = pos_ + 1;
        while (run < s_.size() && s_[run] != quote && s_[run] != '\\' &&
               s_[run] != '\n' && s_[run] != '\r') {
          ++run;
        }
        out.append(s_.substr(pos_, run - pos_));
        pos_ = run;
        continue;
      }
      ++pos_;
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      char32_t unit = 0;
      bool is_unit = false;
      switch (e) {
        case 'b':
          unit = '\b', is_unit = true;
          break;
        case 'f':
          unit = '\f', is_unit = true;
          break;
        case 'n':
          unit = '\n', is_unit = true;
          break;
        case 'r':
          unit = '\r', is_unit = true;
          break;
        case 't':
          unit = '\t', is_unit = true;
          break;
        case 'v':
          unit = '\v', is_unit = true;
          break;
        case 'x':
          if (!ReadHexUnit(2, &unit)) return false;
          is_unit = true;
          break;
        case 'u':
          if (!ReadHexUnit(4, &unit)) return false;
          is_unit = true;
          break;
        case '\r':
          if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
          break;  // a line continuation adds nothing
        case '\n':
          break;
        default:
          if (e >= '0' && e <= '7') {
            // Legacy octal escapes: up to three digits, at most \377.
            unit = static_cast<char32_t>(e - '0');
            int max_more = e <= '3' ? 2 : 1;
            for (int i = 0; i < max_more && pos_ < s_.size() &&
                            s_[pos_] >= '0' && s_[pos_] <= '7';
                 ++i) {
              unit = unit * 8 + static_cast<char32_t>(s_[pos_++] - '0');
            }
            is_unit = true;
          } else {
            flush_high();
            out.push_back(e);  // any other escaped character is itself
          }
      }
      if (!is_unit) continue;
      if (unit >= 0xDC00 && unit <= 0xDFFF && pending_high) {
        char32_t cp =
            0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00);
        pending_high = 0;
        AppendUtf8(cp, out);
      } else {
        flush_high();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          pending_high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
          AppendUtf8(0xFFFD, out);
        } else {
          AppendUtf8(unit, out);
        }
      }
    }
  }

  // A plain decimal integer beyond 2^53 (a long id) is kept exactly; every
  // reader that wants a number still gets the same double from it.
  static void KeepExactInteger(std::string_view text, double value,
                               JsonValue& out) {
    if (std::fabs(value) <= 9007199254740992.0) return;
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 20 || digits[0] == '0') return;
    for (char c : digits) {
      if (c < '0' || c > '9') return;
    }
    if (negative) {
      int64_t n = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), n);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) out = n;
    } else {
      uint64_t n = 0;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) out = n;
    }
  }

  bool ReadNumber(double& out) {
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
      if (pos_ >= s_.size()) return false;
    }
    size_t start = pos_;
    double value = 0;
    if (StartsWith("0x") || StartsWith("0X")) {
      pos_ += 2;
      size_t digits = 0;
      while (pos_ < s_.size() && HexDigitValue(s_[pos_]) >= 0) {
        value = value * 16 + HexDigitValue(s_[pos_++]);
        ++digits;
      }
      if (digits == 0) return false;
    } else if (s_[pos_] == '0' && pos_ + 1 < s_.size() && s_[pos_ + 1] >= '0' &&
               s_[pos_ + 1] <= '9') {
      // A leading zero: a legacy octal integer, or decimal when a digit is 8
      // or 9.
      size_t end = pos_;
      bool octal = true;
      while (end < s_.size() && s_[end] >= '0' && s_[end] <= '9') {
        if (s_[end] >= '8') octal = false;
        ++end;
      }
      for (size_t i = pos_; i < end; ++i) {
        value = value * (octal ? 8 : 10) + (s_[i] - '0');
      }
      pos_ = end;
    } else {
      size_t end = pos_;
      bool digits = false;
      while (end < s_.size() && s_[end] >= '0' && s_[end] <= '9') {
        ++end;
        digits = true;
      }
      if (end < s_.size() && s_[end] == '.') {
        ++end;
        while (end < s_.size() && s_[end] >= '0' && s_[end] <= '9') {
          ++end;
          digits = true;
        }
      }
      if (!digits) return false;
      if (end < s_.size() && (s_[end] == 'e' || s_[end] == 'E')) {
        size_t exp = end + 1;
        if (exp < s_.size() && (s_[exp] == '+' || s_[exp] == '-')) ++exp;
        size_t exp_digits = exp;
        while (exp < s_.size() && s_[exp] >= '0' && s_[exp] <= '9') ++exp;
        if (exp == exp_digits) return false;
        end = exp;
      }
      std::string number;
      if (s_[start] == '.') number.push_back('0');
      number.append(s_.substr(start, end - start));
      if (number.back() == '.') number.pop_back();
      auto result =
          std::from_chars(number.data(), number.data() + number.size(), value);
      if (result.ec == std::errc::result_out_of_range) {
        // Too large is Infinity, too small is zero, as in the engine.
        bool tiny = number.find("e-") != std::string::npos ||
                    number.find("E-") != std::string::npos;
        value = tiny ? 0.0 : HUGE_VAL;
      } else if (result.ec != std::errc()) {
        return false;
      }
      pos_ = end;
    }
    // "3in" or "0x1g" is not one number.
    if (pos_ < s_.size() && IsIdentPart(static_cast<unsigned char>(s_[pos_]))) {
      return false;
    }
    out = negative ? -value : value;
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  size_t values_ = 0;  // values read so far, members and items included
};

}  // namespace

std::optional<JsonValue> ReadScriptLiteral(std::string_view text) {
  return LiteralReader(text).ReadWhole(false);
}

std::optional<JsonValue> EvalLiteralArgument(std::string_view text) {
  LiteralReader probe(text);
  if (probe.AtEndAfterSpace()) return JsonValue(JsonValue::value_t::discarded);
  std::optional<JsonValue> value = ReadScriptLiteral(text);
  if (!value || !value->is_string()) return value;
  // eval() runs a string as a program: it may hold one more literal. A
  // program that starts with "{" is a block, not an object.
  const std::string& program = value->get_ref<const std::string&>();
  LiteralReader inner(program);
  if (inner.AtEndAfterSpace()) return JsonValue(JsonValue::value_t::discarded);
  if (inner.Peek() == '{') return std::nullopt;
  return LiteralReader(program).ReadWhole(true);
}

}  // namespace ambertide
