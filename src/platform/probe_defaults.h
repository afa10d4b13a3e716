// What a newly installed Windows with Internet Explorer 11 keeps for the probes: the IE zones
// with their levels and policies, the template policies and the zone map keys; a few real
// services; the user's certificate stores. Written inside the caller's transaction.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"
#include "platform/machine_image.h"
#include "platform/registry_data.h"
#include "platform/registry_store.h"

namespace Quarvel::Platform {

// Writes values below one hive and keeps the first failure.
class DefaultsWriter {
  public:
    DefaultsWriter(sqlite3* db, KeyId hive) : db_(db), hive_(hive) {}

    void Key(std::u16string_view path);
    void Dword(std::u16string_view path, std::u16string_view name, DWORD value);
    void Sz(std::u16string_view path, std::u16string_view name, std::u16string_view value);
    void ExpandSz(std::u16string_view path, std::u16string_view name, std::u16string_view value);
    LONG Error() const { return error_; }

  private:
    void Set(std::u16string_view path, std::u16string_view name, DWORD type,
             const RegistryBytes& data);
    sqlite3* db_;
    KeyId hive_;
    LONG error_ = ERROR_SUCCESS;
};

LONG WriteIeZoneDefaults(sqlite3* db, const ImageOptions& options, std::u16string_view userSid);
LONG WriteServiceAndCertificateDefaults(sqlite3* db, std::u16string_view userSid);

inline LONG WriteProbeDefaults(sqlite3* db, const ImageOptions& options,
                               std::u16string_view userSid) {
    const LONG rc = WriteIeZoneDefaults(db, options, userSid);
    return rc != ERROR_SUCCESS ? rc : WriteServiceAndCertificateDefaults(db, userSid);
}

}  // namespace Quarvel::Platform
