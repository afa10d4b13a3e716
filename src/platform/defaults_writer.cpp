/*
 * Writes registry defaults into a store through a sticky error code, so a run of calls can be
 * checked once at the end. Once error_ holds a failure, each later call does nothing. Set creates
 * every key of the backslash path before it stores the value. Dword, Sz and ExpandSz only encode
 * their value and hand it to Set.
 */
#include <vector>

#include "platform/image_defaults.h"
#include "platform/probe_defaults.h"
#include "platform/registry_api.h"

namespace Quarvel::Platform {

void DefaultsWriter::Key(std::u16string_view path) {
    if (error_ != ERROR_SUCCESS) return;
    KeyId key = 0;
    error_ = RegistryStore::CreatePath(db_, hive_, SplitBackslashPath(path), &key, nullptr);
}

void DefaultsWriter::Set(std::u16string_view path, std::u16string_view name, DWORD type,
                         const RegistryBytes& data) {
    if (error_ != ERROR_SUCCESS) return;
    KeyId key = 0;
    error_ = RegistryStore::CreatePath(db_, hive_, SplitBackslashPath(path), &key, nullptr);
    // SetValue runs only after CreatePath succeeds, so error_ keeps the first failure of the run.
    if (error_ == ERROR_SUCCESS) error_ = RegistryStore::SetValue(db_, key, name, type, data);
}

void DefaultsWriter::Dword(std::u16string_view path, std::u16string_view name, DWORD value) {
    Set(path, name, REG_DWORD, EncodeRegDword(value));
}

void DefaultsWriter::Sz(std::u16string_view path, std::u16string_view name,
                        std::u16string_view value) {
    Set(path, name, REG_SZ, EncodeRegString(value));
}

void DefaultsWriter::ExpandSz(std::u16string_view path, std::u16string_view name,
                              std::u16string_view value) {
    Set(path, name, REG_EXPAND_SZ, EncodeRegString(value));
}

}  // namespace Quarvel::Platform
