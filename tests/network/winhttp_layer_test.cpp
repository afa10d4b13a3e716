// The WinHTTP-shaped layer under the agent, at the handle level: states, headers, time-outs,
// the bounded body buffer and the TLS session cache.
#include "network/winhttp_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/last_error.h"
#include "network/winhttp_handles.h"
#include "scratch_machine.h"
#include "support/http_test_server.h"

namespace Quarvel::Network {
namespace {

using Testing::ScratchMachine;
using TestSupport::HttpReply;
using TestSupport::HttpTestServer;

// The full set of four ignore flags. The last test shows only this whole set gets past the test
// server's certificate.
constexpr DWORD kRelaxed = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
                           SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                           SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class LayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One session per test. Each Fetch opens its own connection on it, and the session's TLS
        // cache is shared by all of them.
        ASSERT_EQ(
            session.Open(u"layer test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0),
            ERROR_SUCCESS);
    }

    // A request for path on a fresh connection to server, sent and received.
    DWORD Fetch(const HttpTestServer& target, const char* path, CWinHttpConnect& connection,
                CWinHttpRequest& request, DWORD flags = 0, DWORD receiveTimeoutMs = 0) {
        // Each step returns the first nonzero code it gets, so a failure shows which step failed.
        if (DWORD e = connection.Connect(session, u"127.0.0.1", target.Port())) return e;
        const std::u16string object = Wide(path);
        if (DWORD e = request.Open(connection, object.c_str(), flags)) return e;
        // Nonzero flags (here only WINHTTP_FLAG_SECURE) also apply kRelaxed. This has to happen
        // before Send, because the certificate check makes Send itself fail.
        if (flags != 0) {
            DWORD relaxed = kRelaxed;
            if (DWORD e =
                    request.SetOption(WINHTTP_OPTION_SECURITY_FLAGS, &relaxed, sizeof(relaxed))) {
                return e;
            }
        }
        // A value of 0 leaves the default receive timeout in place.
        if (receiveTimeoutMs != 0) {
            if (DWORD e = request.SetOption(WINHTTP_OPTION_RECEIVE_TIMEOUT, &receiveTimeoutMs,
                                            sizeof(receiveTimeoutMs))) {
                return e;
            }
        }
        if (DWORD e = request.Send()) return e;
        // Returns once the headers are in; the body is left for the caller to read.
        return request.ReceiveResponse();
    }

    // Reads in 4096-byte steps until a read returns 0 bytes or an error. It returns whatever
    // arrived and leaves the last code in *error; for example, the stalled case yields 10 bytes
    // and a timeout.
    static std::string ReadAll(const CWinHttpRequest& request, DWORD* error) {
        std::string body;
        char buffer[4096];
        for (;;) {
            DWORD read = 0;
            *error = request.ReadData(buffer, sizeof(buffer), &read);
            if (*error != ERROR_SUCCESS || read == 0) return body;
            body.append(buffer, read);
        }
    }

    ScratchMachine machine;
    HttpTestServer server;
    CWinHttpSession session;
};

TEST_F(LayerTest, OperationsOutOfOrderOrOnClosedHandlesFail) {
    server.Serve("/x", HttpReply::Text("x"));
    CWinHttpConnect connection;
    ASSERT_EQ(connection.Connect(session, u"127.0.0.1", server.Port()), ERROR_SUCCESS);
    CWinHttpRequest request;
    ASSERT_EQ(request.Open(connection, u"/x", 0), ERROR_SUCCESS);
    DWORD available = 0;
    // Before Send, both ReceiveResponse and QueryDataAvailable refuse with a wrong-state error,
    // and a second Send is refused the same way.
    EXPECT_EQ(request.ReceiveResponse(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    EXPECT_EQ(request.QueryDataAvailable(&available), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    ASSERT_EQ(request.Send(), ERROR_SUCCESS);
    EXPECT_EQ(request.Send(), ERROR_WINHTTP_INCORRECT_HANDLE_STATE);

    // A handle of the wrong kind, and a request on a connection that was never opened.
    EXPECT_FALSE(WinHttpSendRequest(connection.Handle(), nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    CWinHttpConnect never;
    CWinHttpRequest orphan;
    EXPECT_EQ(orphan.Open(never, u"/x", 0), ERROR_INVALID_HANDLE);
    EXPECT_EQ(orphan.Send(), ERROR_INVALID_HANDLE);

    // Close clears the wrapper's handle, and closing the old raw value again fails as an invalid
    // handle.
    HINTERNET stale = request.Handle();
    EXPECT_EQ(request.Close(), ERROR_SUCCESS);
    EXPECT_EQ(request.Handle(), nullptr);
    EXPECT_FALSE(WinHttpCloseHandle(stale));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(LayerTest, HeadersAreQueriedAsTextOrNumber) {
    HttpReply reply = HttpReply::Text("hello");
    reply.headers = {{"X-Item", "first"}, {"X-Item", "second"}, {"X-Count", " 42 "}};
    server.Serve("/h", reply);
    CWinHttpConnect connection;
    CWinHttpRequest request;
    ASSERT_EQ(Fetch(server, "/h", connection, request), ERROR_SUCCESS);

    DWORD number = 0;
    // length is in bytes, both in and out. Number queries parse into a DWORD: " 42 " gives 42, and
    // the custom name "x-count" matches "X-Count".
    DWORD length = sizeof(number);
    ASSERT_EQ(request.QueryHeaders(WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, &number,
                                   &length),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 200u);
    ASSERT_EQ(request.QueryHeaders(WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                   &number, &length),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 5u);
    ASSERT_EQ(request.QueryHeaders(WINHTTP_QUERY_CUSTOM | WINHTTP_QUERY_FLAG_NUMBER, &number,
                                   &length, u"x-count"),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 42u);

    // Texts: the needed byte count first, then each value of a repeated header by index.
    DWORD index = 0;
    // A null buffer reports the bytes needed, terminator included: "first" needs (5 + 1) * 2 = 12.
    length = 0;
    EXPECT_EQ(request.QueryHeaders(WINHTTP_QUERY_CUSTOM, nullptr, &length, u"X-Item", &index),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, (5u + 1u) * sizeof(char16_t));
    char16_t text[32];
    for (const std::u16string expected : {u"first", u"second"}) {
        length = sizeof(text);
        ASSERT_EQ(request.QueryHeaders(WINHTTP_QUERY_CUSTOM, text, &length, u"X-Item", &index),
                  ERROR_SUCCESS);
        // On success length excludes the terminator, so 10 bytes give the five characters of
        // "first". Each success advances index, and the failed size query did not.
        EXPECT_EQ(std::u16string(text, length / sizeof(char16_t)), expected);
    }
    EXPECT_EQ(index, 2u);
    length = sizeof(text);
    // index 2 is past the two X-Item values, so the query reports the header as not found.
    EXPECT_EQ(request.QueryHeaders(WINHTTP_QUERY_CUSTOM, text, &length, u"X-Item", &index),
              ERROR_WINHTTP_HEADER_NOT_FOUND);
    length = sizeof(text);
    ASSERT_EQ(request.QueryHeaders(WINHTTP_QUERY_STATUS_TEXT, text, &length), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text, length / sizeof(char16_t)), u"OK");

    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(ReadAll(request, &error), "hello");
    EXPECT_EQ(error, ERROR_SUCCESS);
}

TEST_F(LayerTest, SilentServerFailsWithTimeout) {
    HttpReply late = HttpReply::Text("late");
    // Headers held back 20 s against a 300 ms receive timeout, so ReceiveResponse times out.
    late.delayHeaders = std::chrono::seconds(20);
    server.Serve("/late", late);
    HttpReply stalled = HttpReply::Pattern(100);
    stalled.pieceSize = 10;
    // The first 10-byte piece arrives, then a 20 s pause. Fetch succeeds on the headers, and
    // ReadAll then gets those 10 bytes and a timeout.
    stalled.pause = std::chrono::seconds(20);
    server.Serve("/stalled", stalled);

    CWinHttpConnect connection;
    CWinHttpRequest request;
    EXPECT_EQ(Fetch(server, "/late", connection, request, 0, 300), ERROR_WINHTTP_TIMEOUT);

    CWinHttpConnect again;
    CWinHttpRequest body;
    ASSERT_EQ(Fetch(server, "/stalled", again, body, 0, 300), ERROR_SUCCESS);
    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(ReadAll(body, &error).size(), 10u);
    EXPECT_EQ(error, ERROR_WINHTTP_TIMEOUT);
}

TEST_F(LayerTest, UnreadBodyWaitsInABoundedBuffer) {
    server.Serve("/big", HttpReply::Pattern(64u << 20));
    CWinHttpConnect connection;
    CWinHttpRequest request;
    ASSERT_EQ(Fetch(server, "/big", connection, request), ERROR_SUCCESS);
    // Time for the server to push whatever the socket takes while nobody reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DWORD available = 0;
    ASSERT_EQ(request.QueryDataAvailable(&available), ERROR_SUCCESS);
    EXPECT_GT(available, 0u);
    // While nobody reads, at most 1 MiB is held. The reading loop then drains all 64 MiB in pieces
    // no larger than that, so the limit delays data rather than dropping it.
    EXPECT_LE(available, 1u << 20);
    std::uint64_t total = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ASSERT_EQ(request.QueryDataAvailable(&available), ERROR_SUCCESS);
        if (available == 0) break;
        EXPECT_LE(available, 1u << 20);
        DWORD read = 0;
        ASSERT_EQ(request.ReadData(buffer.data(), static_cast<DWORD>(buffer.size()), &read),
                  ERROR_SUCCESS);
        total += read;
    }
    EXPECT_EQ(total, 64u << 20);
}

TEST_F(LayerTest, TlsSessionsAreResumedUntilTheCacheIsEmptied) {
    HttpTestServer secure(HttpTestServer::Scheme::kHttps);
    secure.Serve("/x", HttpReply::Text("x"));
    // Each round uses a new connection handle, hence a new TCP connection.
    const auto round = [&] {
        CWinHttpConnect connection;
        CWinHttpRequest request;
        ASSERT_EQ(Fetch(secure, "/x", connection, request, WINHTTP_FLAG_SECURE), ERROR_SUCCESS);
        DWORD error = ERROR_SUCCESS;
        EXPECT_EQ(ReadAll(request, &error), "x");
    };
    round();
    round();
    // Emptying the cache makes the third round do a full handshake; the fourth resumes the session
    // again.
    ASSERT_TRUE(EmptyTlsSessionCache(session.Handle()));
    round();
    round();
    const auto requests = secure.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // Four separate connections, so the resumed flags come from the TLS session cache, not from a
    // kept TCP connection.
    EXPECT_EQ(secure.ConnectionCount(), 4u);
    EXPECT_FALSE(requests[0].tlsResumed);
    EXPECT_TRUE(requests[1].tlsResumed);
    EXPECT_FALSE(requests[2].tlsResumed);
    EXPECT_TRUE(requests[3].tlsResumed);
}

TEST_F(LayerTest, OnlyTheFullSetOfIgnoreFlagsAcceptsAnUnknownIssuer) {
    HttpTestServer secure(HttpTestServer::Scheme::kHttps);
    secure.Serve("/x", HttpReply::Text("x"));
    CWinHttpConnect connection;
    ASSERT_EQ(connection.Connect(session, u"127.0.0.1", secure.Port()), ERROR_SUCCESS);
    // One connection is shared by a fresh request for each value: none, each single flag, and the
    // full set.
    for (const DWORD flags : {DWORD{0}, DWORD{SECURITY_FLAG_IGNORE_UNKNOWN_CA},
                              DWORD{SECURITY_FLAG_IGNORE_CERT_CN_INVALID}, kRelaxed}) {
        CWinHttpRequest request;
        ASSERT_EQ(request.Open(connection, u"/x", WINHTTP_FLAG_SECURE), ERROR_SUCCESS);
        DWORD value = flags;
        ASSERT_EQ(request.SetOption(WINHTTP_OPTION_SECURITY_FLAGS, &value, sizeof(value)),
                  ERROR_SUCCESS);
        // Send fails with a secure failure for every value except the full set.
        EXPECT_EQ(request.Send(), flags == kRelaxed ? ERROR_SUCCESS : ERROR_WINHTTP_SECURE_FAILURE)
            << flags;
    }
}

}  // namespace
}  // namespace Quarvel::Network
