/*
 * Builds tagged values through named constructors and reads them back through accessors that check
 * the type. For any other type these accessors give a neutral value. Each constructor sets only
 * the field of its own type, which keeps the defaulted equality exact.
 */
#include "ui/variant.h"

namespace Quarvel::UI {

namespace {
// Shared empty results let the reference accessors return a valid reference when the type does not
// match.
const std::u16string kNoText;
const DispatchPtr kNoObject;
}  // namespace

Variant Variant::Null() {
    return Variant(VT_NULL);
}

Variant Variant::I4(std::int32_t value) {
    Variant v(VT_I4);
    v.integer_ = value;
    return v;
}

// A 32-bit unsigned value fits unchanged in the 64-bit field, so 4294967295 reads back as it was
// stored.
Variant Variant::UI4(std::uint32_t value) {
    Variant v(VT_UI4);
    v.integer_ = value;
    return v;
}

Variant Variant::Int(std::int32_t value) {
    Variant v(VT_INT);
    v.integer_ = value;
    return v;
}

Variant Variant::R8(double value) {
    Variant v(VT_R8);
    v.real_ = value;
    return v;
}

Variant Variant::Bool(bool value) {
    Variant v(VT_BOOL);
    // True is stored as VARIANT_TRUE, so BoolValue gives -1, not 1.
    v.integer_ = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::Bstr(std::u16string text) {
    Variant v(VT_BSTR);
    v.text_ = std::move(text);
    return v;
}

Variant Variant::Dispatch(DispatchPtr object) {
    Variant v(VT_DISPATCH);
    v.object_ = std::move(object);
    return v;
}

std::int32_t Variant::I4Value() const {
    return (vt_ == VT_I4 || vt_ == VT_INT) ? static_cast<std::int32_t>(integer_) : 0;
}

std::uint32_t Variant::UI4Value() const {
    return vt_ == VT_UI4 ? static_cast<std::uint32_t>(integer_) : 0;
}

double Variant::R8Value() const {
    return vt_ == VT_R8 ? real_ : 0.0;
}

VARIANT_BOOL Variant::BoolValue() const {
    return vt_ == VT_BOOL ? static_cast<VARIANT_BOOL>(integer_) : VARIANT_FALSE;
}

const std::u16string& Variant::BstrValue() const {
    return vt_ == VT_BSTR ? text_ : kNoText;
}

const DispatchPtr& Variant::DispatchValue() const {
    return vt_ == VT_DISPATCH ? object_ : kNoObject;
}

HRESULT VariantCopy(Variant* dest, const Variant* src) {
    if (dest == nullptr || src == nullptr) return E_POINTER;
    // Copying a value onto itself is skipped and still returns S_OK.
    if (dest != src) *dest = *src;
    return S_OK;
}

HRESULT VariantClear(Variant* value) {
    if (value == nullptr) return E_POINTER;
    *value = Variant();
    return S_OK;
}

}  // namespace Quarvel::UI
