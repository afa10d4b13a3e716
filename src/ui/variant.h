// VARIANT: the tagged value that crosses between page and host. Copies are deep
// (VariantCopy): text is duplicated, a dispatch reference is counted once more.
#pragma once

#include <cstdint>
#include <string>

#include "ui/com_types.h"
#include "ui/dispatch.h"

namespace Quarvel::UI {

class Variant {
  public:
    Variant() = default;

    static Variant Null();
    static Variant I4(std::int32_t value);
    static Variant UI4(std::uint32_t value);
    static Variant Int(std::int32_t value);
    static Variant R8(double value);
    static Variant Bool(bool value);
    static Variant Bstr(std::u16string text);
    static Variant Dispatch(DispatchPtr object);

    VARTYPE Type() const { return vt_; }
    // The payload of the matching type; a neutral value for any other type.
    std::int32_t I4Value() const;    // VT_I4, VT_INT
    std::uint32_t UI4Value() const;  // VT_UI4
    double R8Value() const;          // VT_R8
    VARIANT_BOOL BoolValue() const;  // VT_BOOL: -1 or 0
    const std::u16string& BstrValue() const;
    const DispatchPtr& DispatchValue() const;

    bool operator==(const Variant& other) const = default;

  private:
    explicit Variant(VARTYPE vt) : vt_(vt) {}

    VARTYPE vt_ = VT_EMPTY;
    // VT_I4, VT_INT, VT_UI4 and VT_BOOL keep their value here; the fields of the other
    // types stay at their defaults, so that equal values compare equal.
    std::int64_t integer_ = 0;
    double real_ = 0.0;
    std::u16string text_;
    DispatchPtr object_;
};

// VariantCopy: E_POINTER for a null argument; the destination's old value is released.
HRESULT VariantCopy(Variant* dest, const Variant* src);
// VariantClear: the value becomes VT_EMPTY.
HRESULT VariantClear(Variant* value);

}  // namespace Quarvel::UI
