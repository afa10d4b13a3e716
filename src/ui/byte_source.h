// Where the bytes of a program file come from: the file on disk, read piece by piece, or a
// copy in memory (tests, fuzzing).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "common/win32_types.h"

namespace Quarvel::UI {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Fills `out` with the bytes at `offset`; false when they are not all there.
    virtual bool Read(std::uint64_t offset, std::span<char> out) const = 0;
};

class MemoryBytes final : public ByteSource {
  public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, std::span<char> out) const override;

  private:
    std::string_view bytes_;
};

// An open file (owns its descriptor). Its size is taken when it is opened.
class FileBytes final : public ByteSource {
  public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() override;

    // The Win32 code of opening `path` for reading: 0, ERROR_FILE_NOT_FOUND, ...
    DWORD Open(const std::filesystem::path& path);
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::span<char> out) const override;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace Quarvel::UI
