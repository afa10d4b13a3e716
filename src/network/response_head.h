// The status line and header fields of a response as they arrive, and WinHttpQueryHeaders
// over them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "network/winhttp_types.h"

namespace Quarvel::Network::detail {

class ResponseHead {
  public:
    // Takes one header line as curl hands it over (line end included). A status line starts a
    // new head; the empty line ends it, and completes it unless the status is 1xx.
    void AddLine(std::string_view line);
    void Clear() { *this = ResponseHead(); }

    bool Complete() const { return complete_; }
    int Status() const { return status_; }
    // The value of the index-th field called name (no case), or null.
    const std::string* Find(std::string_view name, DWORD index) const;

    // WinHttpQueryHeaders on this head: Win32 code; texts are UTF-16 with byte lengths.
    DWORD Query(DWORD infoLevel, LPCWSTR name, void* buffer, DWORD* bufferLength,
                DWORD* index) const;

  private:
    std::string version_;
    int status_ = 0;
    std::string reason_;
    std::vector<std::pair<std::string, std::string>> fields_;
    std::string raw_;
    bool complete_ = false;
};

}  // namespace Quarvel::Network::detail
