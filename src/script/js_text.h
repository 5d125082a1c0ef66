// How the script engine writes values as text: numbers in its own shortest
// form or as "%.13g", and JSON text as the classic json2 serializer writes it.
#ifndef AMBERTIDE_SCRIPT_JS_TEXT_H_
#define AMBERTIDE_SCRIPT_JS_TEXT_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace ambertide {

// The tree every document holds. Member order is kept as inserted; a value
// of type `discarded` stands for the script's `undefined`.
using JsonValue = nlohmann::ordered_json;

// The script engine's Number-to-String: shortest round trip, plain decimal
// from 1e-6 up to 1e21, exponent form ("1e+21", "1.5e-7") outside.
std::string JsNumberToText(double value);

// The C format "%.13g" ("Infinity", "-Infinity" and "NaN" for the
// non-finite values).
std::string FormatG13(double value);

// JSON text without indentation; member order kept; non-finite numbers as
// null; undefined members left out, undefined array items as null. An
// undefined value itself gives "" (the serializer's `undefined`).
std::string StringifyJson(const JsonValue& value);

// A JSON string literal for `text`, with json2's escapes.
std::string QuoteJsonString(std::string_view text);

}  // namespace ambertide

#endif  // AMBERTIDE_SCRIPT_JS_TEXT_H_
