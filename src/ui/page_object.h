// A function or object of the page, held by the host as VT_DISPATCH. The page keeps it under
// a handle until the host lets go of its last reference.
#pragma once

#include <memory>

#include "ui/dispatch.h"

namespace Quarvel::UI {

class PageLink;

class PageObject : public IDispatch {
  public:
    PageObject(std::weak_ptr<PageLink> link, DWORD windowThread, std::int64_t handle,
               std::uint64_t page)
        : link_(std::move(link)), windowThread_(windowThread), handle_(handle), page_(page) {}
    ~PageObject() override;

    // On the window's thread only: elsewhere RPC_E_WRONG_THREAD.
    HRESULT Invoke(std::u16string_view member, WORD flags, std::span<const Variant> args,
                   Variant* result) override;
    std::optional<std::int64_t> Handle() const override { return handle_; }

  private:
    std::weak_ptr<PageLink> link_;
    DWORD windowThread_;
    std::int64_t handle_;
    std::uint64_t page_;
};

}  // namespace Quarvel::UI
