// Reads literal values of the script language (JSON, and object literals with
// single-quoted strings and unquoted member names) without running anything.
#ifndef AMBERTIDE_SCRIPT_JS_LITERAL_H_
#define AMBERTIDE_SCRIPT_JS_LITERAL_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "script/js_text.h"

namespace ambertide {

// Nesting deeper than this is refused rather than risking the stack.
inline constexpr int kMaxLiteralDepth = 1000;
// More values than this (every member and item counts) are refused rather
// than filling memory; real answers hold a few thousand.
inline constexpr size_t kMaxLiteralValues = 200000;

// `text` as exactly one literal expression (white space and comments around
// it allowed). nullopt when it is anything else: a call, an operator, an
// identifier such as `undefined`, or text after the value.
std::optional<JsonValue> ReadScriptLiteral(std::string_view text);

// What `eval(<text>)` gives when <text> is a literal: an empty argument gives
// undefined (a discarded value); a string literal is evaluated once more as a
// program, which may again hold one literal. nullopt for anything else.
std::optional<JsonValue> EvalLiteralArgument(std::string_view text);

}  // namespace ambertide

#endif  // AMBERTIDE_SCRIPT_JS_LITERAL_H_
