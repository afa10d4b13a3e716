// IDispatch: a script function or object of the page, reached through the transport
// that carries the page. Invoked only on the window's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "ui/com_types.h"

namespace Quarvel::UI {

class Variant;

class IDispatch {
  public:
    virtual ~IDispatch() = default;
    // Looks `member` up and invokes it. `args` are in invocation order: element 0 is the
    // last parameter the script sees. `result` may be null.
    virtual HRESULT Invoke(std::u16string_view member, WORD flags, std::span<const Variant> args,
                           Variant* result) = 0;
    // The number under which the page keeps the object, when it has one.
    virtual std::optional<std::int64_t> Handle() const = 0;
};

// A counted reference, as AddRef/Release keep it.
using DispatchPtr = std::shared_ptr<IDispatch>;

}  // namespace Quarvel::UI
