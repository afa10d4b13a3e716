/*
 * Tests the JSON form of Variant. Each type writes a tagged object {"t": type, "v": value} and
 * reads back equal; bare JSON values map to default types; malformed tagged values are refused
 * with a reason; script arguments are reversed. Page objects travel as their numeric Handle, and a
 * HandleResolver turns a handle back into an object when reading. The last test checks that
 * VariantCopy and VariantClear keep shared-object counts right and reject null pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/variant_json.h"

namespace Quarvel::UI {
namespace {

// A page object with a handle, as the transports make them.
class HandleObject : public IDispatch {
  public:
    explicit HandleObject(std::int64_t handle) : handle_(handle) {}
    HRESULT Invoke(std::u16string_view, WORD, std::span<const Variant>, Variant*) override {
        return S_OK;
    }
    // The handle is what the writer puts as "v" for a dispatch value.
    std::optional<std::int64_t> Handle() const override { return handle_; }

  private:
    std::int64_t handle_;
};

// A failed read is reported with the JSON text and the reason, and out is still returned so the
// test carries on.
Variant Read(const Json& json, const HandleResolver& resolve = {}) {
    Variant out;
    std::string error;
    EXPECT_TRUE(VariantFromJson(json, resolve, out, error)) << json.dump() << ": " << error;
    return out;
}

TEST(VariantJson, EveryTypeRoundTripsThroughItsTaggedText) {
    auto object = std::make_shared<HandleObject>(7);
    // The resolver knows only handle 7, and a null handle reads back as a null dispatch.
    const HandleResolver resolve = [&](std::int64_t handle) -> DispatchPtr {
        return handle == 7 ? object : nullptr;
    };
    const struct {
        Variant value;
        const char* text;
    } cases[] = {
        {Variant(), R"({"t":"empty"})"},
        {Variant::Null(), R"({"t":"null"})"},
        {Variant::I4(-5), R"({"t":"i4","v":-5})"},
        {Variant::I4(std::numeric_limits<std::int32_t>::min()), R"({"t":"i4","v":-2147483648})"},
        {Variant::UI4(4294967295u), R"({"t":"ui4","v":4294967295})"},
        {Variant::Int(50), R"({"t":"int","v":50})"},
        {Variant::R8(1.5), R"({"t":"r8","v":1.5})"},
        {Variant::R8(2.0), R"({"t":"r8","v":2.0})"},
        {Variant::R8(-std::numeric_limits<double>::infinity()), R"({"t":"r8","v":"-Infinity"})"},
        {Variant::Bool(true), R"({"t":"bool","v":true})"},
        {Variant::Bool(false), R"({"t":"bool","v":false})"},
        {Variant::Bstr(u"网银助手 𠀋"), R"({"t":"bstr","v":"网银助手 𠀋"})"},
        {Variant::Bstr(u""), R"({"t":"bstr","v":""})"},
        {Variant::Dispatch(object), R"({"t":"dispatch","v":7})"},
        {Variant::Dispatch(nullptr), R"({"t":"dispatch","v":null})"},
    };
    // R8(2.0) must write "2.0", not "2", so it reads back as r8 rather than as a bare integer.
    // Infinity travels as text because JSON has no number for it.
    for (const auto& c : cases) {
        const Json written = VariantToJson(c.value);
        EXPECT_EQ(written.dump(), c.text);
        EXPECT_EQ(Read(Json::parse(written.dump()), resolve), c.value) << c.text;
    }
    // Read with no resolver at all: a true bool must come back as VARIANT_TRUE.
    EXPECT_EQ(Read(Json::parse(R"({"t":"bool","v":true})")).BoolValue(), VARIANT_TRUE);
}

TEST(VariantJson, NotANumberSurvivesTheTrip) {
    // NaN never compares equal, so it needs its own test. It reads the written Json directly,
    // without dumping it to text first.
    const Variant back = Read(VariantToJson(Variant::R8(std::nan(""))));
    ASSERT_EQ(back.Type(), VT_R8);
    EXPECT_TRUE(std::isnan(back.R8Value()));
}

// Integers within int32 become I4. One step past either end, as 2147483648 and -2147483649 show,
// becomes R8. JSON null becomes VT_EMPTY.
TEST(VariantJson, BareValuesStandForBstrI4R8BoolAndEmpty) {
    const struct {
        const char* text;
        Variant expected;
    } cases[] = {
        {R"("text")", Variant::Bstr(u"text")},
        {"5", Variant::I4(5)},
        {"-2147483648", Variant::I4(-2147483648LL)},
        {"2147483648", Variant::R8(2147483648.0)},
        {"-2147483649", Variant::R8(-2147483649.0)},
        {"1.25", Variant::R8(1.25)},
        {"true", Variant::Bool(true)},
        {"null", Variant()},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(Json::parse(c.text)), c.expected) << c.text;
}

TEST(VariantJson, MalformedValuesAreRefusedWithAReason) {
    // The cases cover a non-object, a missing tag or value, out-of-range or fractional integers, a
    // wrong JSON type for the tag, a dispatch handle with no resolver, and an unknown tag.
    const char* cases[] = {
        R"([1,2])",
        R"({"v":1})",
        R"({"t":"i4"})",
        R"({"t":"i4","v":2147483648})",
        R"({"t":"i4","v":1.5})",
        R"({"t":"ui4","v":-1})",
        R"({"t":"int","v":"5"})",
        R"({"t":"r8","v":"fast"})",
        R"({"t":"bool","v":1})",
        R"({"t":"bstr","v":5})",
        R"({"t":"dispatch","v":3})",
        R"({"t":"currency","v":1})",
    };
    for (const char* text : cases) {
        // out starts as a non-empty value. Only the return value and the non-empty error are
        // checked.
        Variant out = Variant::I4(99);
        std::string error;
        EXPECT_FALSE(VariantFromJson(Json::parse(text), {}, out, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(VariantJson, ArgumentsGoToTheScriptInReverseOfInvocationOrder) {
    // The last invocation argument comes first in script order: I4(2), Bstr("first") is written as
    // "first", 2.
    const Variant invocation[] = {Variant::I4(2), Variant::Bstr(u"first")};
    EXPECT_EQ(ArgumentsInScriptOrder(invocation).dump(),
              R"([{"t":"bstr","v":"first"},{"t":"i4","v":2}])");
}

TEST(Variant, CopyIsDeepAndCountsTheObject) {
    auto object = std::make_shared<HandleObject>(1);
    const Variant source = Variant::Dispatch(object);
    Variant copy = Variant::Bstr(u"old");
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy, source);
    // Three owners: object, source and copy. After clearing the copy, two remain.
    EXPECT_EQ(object.use_count(), 3);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.Type(), VT_EMPTY);
    EXPECT_EQ(object.use_count(), 2);

    Variant text = Variant::Bstr(u"abc");
    Variant textCopy;
    VariantCopy(&textCopy, &text);
    // Reassigning the source leaves the copy's string unchanged, which shows the copy holds its
    // own text.
    text = Variant::Bstr(u"changed");
    EXPECT_EQ(textCopy.BstrValue(), u"abc");

    // A null destination or source yields E_POINTER instead of a copy.
    EXPECT_EQ(VariantCopy(nullptr, &source), E_POINTER);
    EXPECT_EQ(VariantCopy(&copy, nullptr), E_POINTER);
    EXPECT_EQ(VariantClear(nullptr), E_POINTER);
}

}  // namespace
}  // namespace Quarvel::UI
