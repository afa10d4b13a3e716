/*
 * Wraps sqlite3 for the image database. Statement owns one prepared statement from construction to
 * destruction, binds by 1-based index and reads columns of the current row. ImageTransaction
 * brackets work in BEGIN and COMMIT under one process-wide mutex, which it holds for its whole
 * life, so transactions run one at a time across the process. A transaction that is not committed
 * rolls back when it goes out of scope.
 */
#include "platform/image_database.h"

namespace Quarvel::Platform {

namespace {
std::mutex g_transactionMutex;
}

Statement::Statement(sqlite3* db, const char* sql)
    : prepareResult_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int index, const std::vector<std::uint8_t>& bytes) {
    // A null pointer would bind NULL; an empty value must stay an empty blob.
    static const std::uint8_t empty = 0;
    sqlite3_bind_blob(stmt_, index, bytes.empty() ? &empty : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
}

int Statement::Step() {
    if (prepareResult_ != SQLITE_OK) return prepareResult_;
    return sqlite3_step(stmt_);
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::Text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    // A NULL column reads as empty text. The length comes from sqlite3_column_bytes, so embedded
    // zero bytes are kept.
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
}

std::vector<std::uint8_t> Statement::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    // sqlite3_column_blob gives a null pointer for an empty blob as well as for NULL, so both
    // become an empty vector.
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

ImageTransaction::ImageTransaction(sqlite3* db, Kind kind) : lock_(g_transactionMutex), db_(db) {
    // BEGIN IMMEDIATE takes the write lock at once, so a writer fails here rather than at its
    // first write; plain BEGIN defers locking. The mutex stays held even when BEGIN fails.
    begun_ = ExecSql(db_, kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN") == SQLITE_OK;
}

ImageTransaction::~ImageTransaction() {
    if (begun_) ExecSql(db_, "ROLLBACK");
}

int ImageTransaction::Commit() {
    if (!begun_) return SQLITE_ERROR;
    const int rc = ExecSql(db_, "COMMIT");
    // A failed COMMIT leaves begun_ set, so the destructor still rolls back.
    if (rc == SQLITE_OK) begun_ = false;
    return rc;
}

int ExecSql(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace Quarvel::Platform
