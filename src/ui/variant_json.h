// The tagged JSON form of a VARIANT that both transports speak:
// {"t":"bstr","v":"text"}, {"t":"i4","v":5}, {"t":"ui4","v":3}, {"t":"int","v":50},
// {"t":"r8","v":1.5}, {"t":"bool","v":true}, {"t":"empty"}, {"t":"null"}, {"t":"dispatch","v":7}.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/variant.h"

namespace Quarvel::UI {

// JSON with the members kept in the order they were written, so that lines read "op" first.
using Json = nlohmann::ordered_json;

// Turns a page handle number into the object that stands for it. An empty resolver
// refuses dispatch values.
using HandleResolver = std::function<DispatchPtr(std::int64_t handle)>;

// Always the tagged form. An r8 that is not finite carries "NaN", "Infinity" or "-Infinity".
Json VariantToJson(const Variant& value);

// The values of an invocation-order array (element 0 is the last parameter) as a JSON list
// in the order the script receives them.
Json ArgumentsInScriptOrder(std::span<const Variant> args);

// Reads the tagged form, or a bare JSON string, 32-bit integer, other number, boolean or null
// standing for bstr, i4, r8, bool and empty. On failure returns false and says why in `error`.
bool VariantFromJson(const Json& json, const HandleResolver& resolve, Variant& out,
                     std::string& error);

// A command as both transports carry it: "name" (values[0]) and "args", a list of up to four
// values (values[1..4]). On failure returns false and says why in `error`.
bool CommandFromJson(const Json& message, const HandleResolver& resolve, Variant (&values)[5],
                     std::string& error);

}  // namespace Quarvel::UI
