/*
 * Converts Variant values to and from the tagged JSON form. Writing always tags. Reading accepts
 * either tagged objects or bare JSON values: a tagged object is checked against the type and range
 * its tag allows, and a dispatch handle is resolved through the caller's resolver. CommandFromJson
 * builds on VariantFromJson to fill a fixed five-slot array, name first.
 */
#include "ui/variant_json.h"

#include <cmath>
#include <limits>

#include "common/text_convert.h"

namespace Quarvel::UI {

namespace {

using json = Json;

// JSON numbers cannot hold NaN or infinities, so these travel as the strings that R8FromJson reads
// back.
json R8ToJson(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return value;
}

bool R8FromJson(const json& v, double& out) {
    if (v.is_number()) {
        out = v.get<double>();
        return true;
    }
    // Any other string, such as "nan" in lower case, is refused.
    if (!v.is_string()) return false;
    const auto& text = v.get_ref<const std::string&>();
    if (text == "NaN") {
        out = std::numeric_limits<double>::quiet_NaN();
    } else if (text == "Infinity") {
        out = std::numeric_limits<double>::infinity();
    } else if (text == "-Infinity") {
        out = -std::numeric_limits<double>::infinity();
    } else {
        return false;
    }
    return true;
}

// A JSON integer within [low, high].
bool IntegerIn(const json& v, std::int64_t low, std::int64_t high, std::int64_t& out) {
    // Unsigned JSON numbers are compared only against high, since every caller passes a low of
    // zero or below. Example: 3000000000 fails the i4 range but passes the ui4 range [0,
    // 4294967295].
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(high)) return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (!v.is_number_integer()) return false;
    out = v.get<std::int64_t>();
    return out >= low && out <= high;
}

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUInt32Max = std::numeric_limits<std::uint32_t>::max();

bool BareFromJson(const json& j, Variant& out) {
    std::int64_t whole = 0;
    if (j.is_string()) {
        out = Variant::Bstr(Utf8ToUtf16(j.get_ref<const std::string&>()));
    } else if (j.is_boolean()) {
        out = Variant::Bool(j.get<bool>());
    } else if (j.is_null()) {
        out = Variant();
    } else if (IntegerIn(j, kInt32Min, kInt32Max, whole)) {
        out = Variant::I4(static_cast<std::int32_t>(whole));
    } else if (j.is_number()) {
        // A number outside the signed 32-bit range, such as 3000000000, becomes r8, as does a
        // fraction such as 1.5.
        out = Variant::R8(j.get<double>());
    } else {
        // Arrays are refused here; objects never reach this point, because VariantFromJson sends
        // them to TaggedFromJson first.
        return false;
    }
    return true;
}

bool TaggedFromJson(const json& j, const HandleResolver& resolve, Variant& out,
                    std::string& error) {
    const auto tag = j.find("t");
    if (tag == j.end() || !tag->is_string()) {
        error = "a value object needs a string \"t\"";
        return false;
    }
    const std::string& t = tag->get_ref<const std::string&>();
    // "empty" and "null" need no "v", and any "v" given with them is ignored.
    if (t == "empty") {
        out = Variant();
        return true;
    }
    if (t == "null") {
        out = Variant::Null();
        return true;
    }
    const auto v = j.find("v");
    // An unknown tag without "v" is reported here as missing "v" rather than as a bad type.
    if (v == j.end()) {
        error = "value of type \"" + t + "\" needs \"v\"";
        return false;
    }
    std::int64_t whole = 0;
    double real = 0;
    if (t == "bstr" && v->is_string()) {
        out = Variant::Bstr(Utf8ToUtf16(v->get_ref<const std::string&>()));
    } else if (t == "i4" && IntegerIn(*v, kInt32Min, kInt32Max, whole)) {
        out = Variant::I4(static_cast<std::int32_t>(whole));
    } else if (t == "int" && IntegerIn(*v, kInt32Min, kInt32Max, whole)) {
        out = Variant::Int(static_cast<std::int32_t>(whole));
    } else if (t == "ui4" && IntegerIn(*v, 0, kUInt32Max, whole)) {
        out = Variant::UI4(static_cast<std::uint32_t>(whole));
    } else if (t == "r8" && R8FromJson(*v, real)) {
        out = Variant::R8(real);
    } else if (t == "bool" && v->is_boolean()) {
        out = Variant::Bool(v->get<bool>());
    } else if (t == "dispatch" && v->is_null()) {
        // A null handle gives a dispatch value holding no object, and it needs no resolver.
        out = Variant::Dispatch(nullptr);
    } else if (t == "dispatch" &&
               IntegerIn(*v, 0, std::numeric_limits<std::int64_t>::max(), whole)) {
        // The handle must resolve: an empty resolver or an unknown handle fails the whole value.
        DispatchPtr object = resolve ? resolve(whole) : nullptr;
        if (!object) {
            error = "no object with handle " + std::to_string(whole);
            return false;
        }
        out = Variant::Dispatch(std::move(object));
    } else {
        // Reached for an unknown tag, and for a known tag whose "v" has the wrong JSON type or
        // range, such as {"t":"bool","v":1}.
        error = "bad value of type \"" + t + "\"";
        return false;
    }
    return true;
}

}  // namespace

Json VariantToJson(const Variant& value) {
    switch (value.Type()) {
        case VT_NULL:
            return {{"t", "null"}};
        case VT_I4:
            return {{"t", "i4"}, {"v", value.I4Value()}};
        case VT_INT:
            return {{"t", "int"}, {"v", value.I4Value()}};
        case VT_UI4:
            return {{"t", "ui4"}, {"v", value.UI4Value()}};
        case VT_R8:
            return {{"t", "r8"}, {"v", R8ToJson(value.R8Value())}};
        case VT_BOOL:
            // Any nonzero VARIANT_BOOL is written as true.
            return {{"t", "bool"}, {"v", value.BoolValue() != VARIANT_FALSE}};
        case VT_BSTR:
            return {{"t", "bstr"}, {"v", Utf16ToUtf8(value.BstrValue())}};
        case VT_DISPATCH: {
            const auto& object = value.DispatchValue();
            // A dispatch value with no object, or whose object has no handle, is written with a
            // null "v", which TaggedFromJson reads back as a dispatch value holding no object.
            const auto handle = object ? object->Handle() : std::nullopt;
            return {{"t", "dispatch"}, {"v", handle ? json(*handle) : json(nullptr)}};
        }
        case VT_EMPTY:
            break;
    }
    // VT_EMPTY, and any type the switch does not list, come out as empty.
    return {{"t", "empty"}};
}

Json ArgumentsInScriptOrder(std::span<const Variant> args) {
    auto list = json::array();
    // The list is built back to front: for args {a, b, c} it is [c, b, a].
    for (auto it = args.rbegin(); it != args.rend(); ++it) list.push_back(VariantToJson(*it));
    return list;
}

bool VariantFromJson(const Json& json, const HandleResolver& resolve, Variant& out,
                     std::string& error) {
    if (json.is_object()) return TaggedFromJson(json, resolve, out, error);
    if (BareFromJson(json, out)) return true;
    error = "not a value: " + json.dump();
    return false;
}

bool CommandFromJson(const Json& message, const HandleResolver& resolve, Variant (&values)[5],
                     std::string& error) {
    constexpr std::size_t kMaxArgs = 4;
    const auto name = message.find("name");
    if (name == message.end()) {
        error = "missing \"name\"";
        return false;
    }
    // The name goes through the same value reader, so a bare string becomes a bstr.
    if (!VariantFromJson(*name, resolve, values[0], error)) return false;
    const auto args = message.find("args");
    // When "args" is missing there are no arguments, and values[1..4] keep whatever the caller put
    // there.
    if (args == message.end()) return true;
    if (!args->is_array() || args->size() > kMaxArgs) {
        error = "\"args\" must be a list of up to four values";
        return false;
    }
    for (std::size_t i = 0; i < args->size(); ++i) {
        // Argument i goes to values[i + 1]; if one fails, the values already read stay written.
        if (!VariantFromJson((*args)[i], resolve, values[i + 1], error)) return false;
    }
    return true;
}

}  // namespace Quarvel::UI
