// Small RAII helpers over the image's SQLite database: prepared statements and the
// transactions that every registry and file-attribute operation runs in.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::Platform {

// One prepared statement; finalized on destruction. A statement that failed to prepare
// reports its error from Step.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& BindBlob(int index, const std::vector<std::uint8_t>& bytes);
    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepareResult_;
};

// A transaction on the image database. Writes begin IMMEDIATE, so that a writer takes the
// database's write lock up front and waits (busy timeout) for other processes instead of
// failing half-way. One connection is shared by the threads of a process, so a process-wide
// mutex keeps one transaction at a time on it.
class ImageTransaction {
  public:
    enum class Kind { Read, Write };
    ImageTransaction(sqlite3* db, Kind kind);
    ~ImageTransaction();
    ImageTransaction(const ImageTransaction&) = delete;
    ImageTransaction& operator=(const ImageTransaction&) = delete;

    bool Begun() const { return begun_; }
    // SQLITE_OK when the changes are stored.
    int Commit();

  private:
    std::unique_lock<std::mutex> lock_;
    sqlite3* db_;
    bool begun_ = false;
};

// Runs SQL without results; the SQLite result code.
int ExecSql(sqlite3* db, const char* sql);

// The Win32 code that a failed registry read or write reports.
inline DWORD RegistryReadError() {
    return ERROR_CANTREAD;
}
inline DWORD RegistryWriteError() {
    return ERROR_CANTWRITE;
}

}  // namespace Quarvel::Platform
