// A byte buffer for secrets (key material, decrypted session keys, private-key DER) that is
// overwritten with zeros when it is released.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace Quarvel::Assistant::OpenSSL {

class CleansedBuffer {
  public:
    CleansedBuffer() = default;
    explicit CleansedBuffer(std::size_t size) : bytes_(size, '\0') {}
    ~CleansedBuffer() { Cleanse(); }
    CleansedBuffer(const CleansedBuffer&) = delete;
    CleansedBuffer& operator=(const CleansedBuffer&) = delete;

    unsigned char* Data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    const unsigned char* Data() const {
        return reinterpret_cast<const unsigned char*>(bytes_.data());
    }
    std::size_t Size() const { return bytes_.size(); }
    std::string_view View() const { return bytes_; }
    // For APIs that fill a string (whole-file reads).
    std::string& Bytes() { return bytes_; }
    // Shrinks to the first size bytes; the dropped tail is zeroed first.
    void Truncate(std::size_t size) {
        if (size >= bytes_.size()) return;
        OPENSSL_cleanse(bytes_.data() + size, bytes_.size() - size);
        bytes_.resize(size);
    }
    void Cleanse() {
        if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    }

  private:
    std::string bytes_;
};

}  // namespace Quarvel::Assistant::OpenSSL
