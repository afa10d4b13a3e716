// A page link whose page is the test: it keeps what the host sent, and the test answers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "ui/page_link.h"

namespace Quarvel::UI::Test {

class FakePage : public PageLink {
  public:
    static std::shared_ptr<FakePage> Create(
        std::chrono::milliseconds grace = std::chrono::seconds(30)) {
        return std::shared_ptr<FakePage>(new FakePage(grace));
    }

    std::vector<Json> sent;
    // Called with every message as it is sent; may answer it.
    std::function<void(const Json&)> onSend;
    int measuredWidth = 0;
    int measuredHeight = 0;
    std::vector<std::int64_t> released;

    using PageLink::Connected;
    using PageLink::Disconnected;
    using PageLink::Gone;
    using PageLink::NewPage;

    HRESULT MeasureContent(int& width, int& height) override {
        width = measuredWidth;
        height = measuredHeight;
        return S_OK;
    }
    void ReleaseObject(std::int64_t handle, std::uint64_t) override { released.push_back(handle); }

  protected:
    void Transmit(const Json& message) override {
        sent.push_back(message);
        if (onSend) onSend(message);
    }

  private:
    explicit FakePage(std::chrono::milliseconds grace) : PageLink(grace) {}
};

}  // namespace Quarvel::UI::Test
