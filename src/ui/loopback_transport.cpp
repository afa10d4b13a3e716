#include "ui/loopback_transport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "common/text_convert.h"
#include "ui/bridge_script.h"
#include "ui/cbs_dialog.h"
#include "ui/html_inject.h"
#include "ui/launch_codes.h"
#include "ui/message_loop.h"
#include "ui/page_link.h"
#include "ui/request_guard.h"
#include "ui/variant_json.h"

#include <libsoup/soup.h>

namespace Quarvel::UI {

namespace {

using json = Json;

// Serve compares paths exactly; any other path requested with GET or HEAD is looked up as a
// resource.
constexpr const char* kLaunchPath = "/__norvale/launch";
constexpr const char* kCallcPath = "/__norvale/callc";
constexpr const char* kGetComPath = "/__norvale/getcom";
constexpr const char* kNavigatePath = "/__norvale/navigate";
constexpr const char* kSocketPath = "/__norvale/ws";
// 128 bits or more from the kernel's CSPRNG.
constexpr std::size_t kSecretBytes = 32;
// 16 bytes become a 32-character hex code in the launch URL.
constexpr std::size_t kLaunchCodeBytes = 16;

// A listening socket on 127.0.0.1 at a port the kernel picks; no SO_REUSEADDR or
// SO_REUSEPORT, so no other socket can share it.
int ListenOnLoopback() {
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process starts.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; PortOf reads the chosen one back.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "bind 127.0.0.1:0");
    }
    return fd;
}

int PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::system_error(errno, std::generic_category(), "getsockname");
    }
    return ntohs(address.sin_port);
}

HeaderList RequestHeaders(SoupServerMessage* message) {
    HeaderList headers;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer list) {
            // The lambda captures nothing, so it converts to the plain callback libsoup expects;
            // the list arrives through the user-data pointer. A repeated header becomes separate
            // pairs.
            static_cast<HeaderList*>(list)->emplace_back(name, value);
        },
        &headers);
    return headers;
}

void Respond(SoupServerMessage* message, guint status, const char* type, std::string_view body) {
    soup_server_message_set_status(message, status, nullptr);
    // SOUP_MEMORY_COPY makes libsoup keep its own copy, so a temporary body, such as a dump
    // result, may end once this returns.
    soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void RespondJson(SoupServerMessage* message, guint status, const json& body) {
    // With error_handler_t::replace, invalid UTF-8 in strings is replaced instead of throwing.
    Respond(message, status, "application/json",
            body.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Members of a message from the page, read without trusting their presence or type.
const json* Member(const json& object, const char* name) {
    const auto it = object.find(name);
    // The pointer points into object and is valid only while object lives and is not changed.
    return it == object.end() ? nullptr : &*it;
}

std::string TextMember(const json& object, const char* name) {
    const json* member = Member(object, name);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}

int IntMember(const json& object, const char* name) {
    const json* member = Member(object, name);
    // A missing or non-integer member reads as 0, just as TextMember gives an empty string.
    return member && member->is_number_integer() ? member->get<int>() : 0;
}

bool HasTextMember(const json& object, const char* name) {
    const json* member = Member(object, name);
    return member && member->is_string();
}

std::string RequestBody(SoupServerMessage* message) {
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    // The flattened bytes are a new reference, dropped once they have been copied.
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty body may give a null data pointer, so a literal stands in for it.
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

}  // namespace

class LoopbackPage : public PageLink {
  public:
    // Members are initialised in declaration order. listenFd_ must come before port_, and port_
    // before guard_, so reordering the fields below would break this list.
    LoopbackPage(ResourceTable resources, LoopbackOptions options)
        : PageLink(options.reconnectGrace),
          options_(options),
          resources_(std::move(resources)),
          listenFd_(ListenOnLoopback()),
          port_(PortOf(listenFd_)),
          guard_(port_, RandomToken(kSecretBytes)),
          launch_(RandomToken(kLaunchCodeBytes), LaunchCode::Clock::now(),
                  options.launchCodeLifetime) {
        server_ = soup_server_new(nullptr, nullptr);
        g_signal_connect(server_, "request-started", G_CALLBACK(OnRequestStarted), this);
        // Admit is registered both at the root and at the socket path, so whichever handler
        // libsoup picks for a request, Admit runs first.
        soup_server_add_early_handler(server_, "/", Admit, this, nullptr);
        soup_server_add_early_handler(server_, kSocketPath, Admit, this, nullptr);
        soup_server_add_handler(server_, "/", Serve, this, nullptr);
        // libsoup refuses a WebSocket handshake whose Origin is not guard_'s origin.
        soup_server_add_websocket_handler(server_, kSocketPath, guard_.Origin().c_str(), nullptr,
                                          OnSocket, this, nullptr);
        GError* error = nullptr;
        GSocket* socket = g_socket_new_from_fd(listenFd_, &error);
        const bool listening =
            socket != nullptr &&
            soup_server_listen_socket(server_, socket, SoupServerListenOptions(0), &error);
        // Once listening, the server holds its own reference to the socket, so ours is dropped
        // either way.
        if (socket != nullptr) g_object_unref(socket);
        if (!listening) {
            // The message is copied before the error is freed.
            const std::string reason = error ? error->message : "listen";
            if (error) g_error_free(error);
            g_object_unref(server_);
            // A GSocket that was created owns the descriptor and closes it, so the descriptor is
            // closed by hand only when creating one failed.
            if (socket == nullptr) ::close(listenFd_);
            throw std::system_error(EIO, std::generic_category(), reason);
        }
    }

    ~LoopbackPage() override {
        Gone();
        for (SoupWebsocketConnection* connection : sockets_) {
            // Handlers are disconnected before closing so that the close cannot run OnSocketClosed
            // on this object while it is being destroyed, which would also erase from sockets_ in
            // the middle of this loop.
            g_signal_handlers_disconnect_by_data(connection, this);
            if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
                soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY,
                                                nullptr);
            }
            g_object_unref(connection);
        }
        // The same is done for the server's request-started handler.
        g_signal_handlers_disconnect_by_data(server_, this);
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }

    void Attach(CBSDialog* dialog) {
        // Until this call dialog_ is null: synchronous requests get 503 and WebSocket messages are
        // ignored.
        dialog_ = dialog;
        startPath_ = StartPath(*dialog);
    }

    int Port() const { return port_; }
    std::string LaunchUrl() const {
        // The origin, the launch path and the one-time code. Only this code gets the browser past
        // the secret check the first time.
        return guard_.Origin() + kLaunchPath + "?code=" + launch_.Code();
    }

    void ReleaseObject(std::int64_t handle, std::uint64_t page) override {
        // A release is dropped when the handle belongs to an earlier page or no connection speaks
        // for the page.
        if (page == CurrentPage() && current_ != nullptr) {
            Send(current_, {{"op", "release"}, {"handle", handle}});
        }
    }

    HRESULT MeasureContent(int& width, int& height) override {
        Json reply;
        const HRESULT hr = Request({{"op", "measure"}}, true, nullptr, &reply);
        if (Failed(hr)) return hr;
        // Json's operator[] on the non-const reply gives null for a missing member, so a missing
        // or non-integer width or height ends in E_FAIL.
        if (!reply["width"].is_number_integer() || !reply["height"].is_number_integer()) {
            return E_FAIL;
        }
        width = reply["width"].get<int>();
        height = reply["height"].get<int>();
        return S_OK;
    }

  protected:
    void Transmit(const json& message) override {
        // A message sent while no connection speaks for the page is dropped.
        if (current_ != nullptr) Send(current_, message);
    }

  private:
    static std::string StartPath(const CBSDialog& dialog) {
        // The resource id wins, then the name, then the start URL, then "/". Id 101 gives "/101",
        // and the name "help/main page.htm" gives "/help/main%20page.htm", because '/' is kept
        // unescaped.
        if (dialog.HtmlResourceId() != 0) return "/" + std::to_string(dialog.HtmlResourceId());
        if (!dialog.HtmlResourceName().empty()) {
            char* escaped =
                g_uri_escape_string(Utf16ToUtf8(dialog.HtmlResourceName()).c_str(), "/", FALSE);
            std::string path = std::string("/") + escaped;
            g_free(escaped);
            return path;
        }
        // A start URL is used exactly as given, with no '/' added.
        if (!dialog.StartUrl().empty()) return Utf16ToUtf8(dialog.StartUrl());
        return "/";
    }

    static void Send(SoupWebsocketConnection* connection, const json& message) {
        // Connections that are closing or closed get nothing, silently.
        if (soup_websocket_connection_get_state(connection) != SOUP_WEBSOCKET_STATE_OPEN) return;
        const std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
        soup_websocket_connection_send_text(connection, text.c_str());
    }

    static void OnRequestStarted(SoupServer*, SoupServerMessage* message, gpointer self) {
        // Idle connections are closed after a while; they never hold up the others, since the
        // event loop serves every connection as its data arrives.
        if (GSocket* socket = soup_server_message_get_socket(message)) {
            // g_socket_set_timeout counts in seconds, and the duration's raw count is passed to
            // it.
            g_socket_set_timeout(
                socket,
                static_cast<guint>(static_cast<LoopbackPage*>(self)->options_.idleTimeout.count()));
        }
    }

    // Runs once the request's headers are read, before its body and before any handler.
    static void Admit(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                      gpointer data) {
        auto* self = static_cast<LoopbackPage*>(data);
        const HeaderList headers = RequestHeaders(message);
        // The launch path is the only one admitted without the secret, because the request that
        // follows it is the first to carry the cookie.
        const bool exchange = std::strcmp(path, kLaunchPath) == 0;
        if (!self->guard_.FromOwnPage(headers) ||
            (!exchange && !self->guard_.CarriesSecret(headers))) {
            // Once a status is set here, libsoup ends the request and no later handler runs.
            Respond(message, SOUP_STATUS_FORBIDDEN, "text/plain", "forbidden\n");
            return;
        }
        if (std::strcmp(path, kSocketPath) == 0) {
            // The page's WebSocket is idle between calls by nature.
            if (GSocket* socket = soup_server_message_get_socket(message)) {
                // A timeout of 0 means the socket never times out.
                g_socket_set_timeout(socket, 0);
            }
        }
    }

    static void Serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
                      gpointer data) {
        auto* self = static_cast<LoopbackPage*>(data);
        const std::string_view method = soup_server_message_get_method(message);
        if (std::strcmp(path, kLaunchPath) == 0) {
            const char* code =
                query ? static_cast<const char*>(g_hash_table_lookup(query, "code")) : nullptr;
            // A non-GET request, or one without a code, passes an empty code, which Redeem
            // refuses.
            self->Exchange(message, method == "GET" && code ? code : "");
        } else if (std::strcmp(path, kCallcPath) == 0 || std::strcmp(path, kGetComPath) == 0 ||
                   std::strcmp(path, kNavigatePath) == 0) {
            if (method != "POST") {
                Respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "POST only\n");
                return;
            }
            // Parsing with exceptions off turns bad input into a discarded value instead of
            // throwing.
            const json body = json::parse(RequestBody(message), nullptr, false);
            if (body.is_discarded() || !body.is_object()) {
                RespondJson(message, SOUP_STATUS_BAD_REQUEST, {{"error", "not a JSON object"}});
                return;
            }
            // This is checked after parsing, so malformed bodies get 400 even before a dialog is
            // attached.
            if (self->dialog_ == nullptr) {
                Respond(message, SOUP_STATUS_SERVICE_UNAVAILABLE, "text/plain", "no dialog\n");
                return;
            }
            // Carried asynchronous calls run before the call this request asks for.
            self->TakeCarried(body);
            if (std::strcmp(path, kCallcPath) == 0) {
                self->Callc(message, body);
            } else if (std::strcmp(path, kGetComPath) == 0) {
                self->GetCom(message, body);
            } else {
                self->Navigate(message, body);
            }
        } else if (method == "GET" || method == "HEAD") {
            self->ServeResource(message, path);
        } else {
            Respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "GET only\n");
        }
    }

    void Exchange(SoupServerMessage* message, std::string_view code) {
        // A code that was already used, is wrong or has expired gets 403.
        if (!launch_.Redeem(code, LaunchCode::Clock::now())) {
            Respond(message, SOUP_STATUS_FORBIDDEN, "text/plain", "forbidden\n");
            return;
        }
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        // The cookie is set only here, and later requests need it to pass CarriesSecret in Admit.
        soup_message_headers_append(headers, "Set-Cookie", guard_.SessionCookie().c_str());
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
        // 303 makes the browser fetch the start path with GET.
        soup_server_message_set_redirect(message, SOUP_STATUS_SEE_OTHER, startPath_.c_str());
    }

    void ServeResource(SoupServerMessage* message, const char* path) {
        const Resource* resource = resources_.Find(path);
        if (resource == nullptr) {
            Respond(message, SOUP_STATUS_NOT_FOUND, "text/plain", "not found\n");
            return;
        }
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        // starts_with also matches types with parameters, such as "text/html; charset=utf-8". Only
        // HTML gets the bridge script.
        if (resource->contentType.starts_with("text/html")) {
            Respond(message, SOUP_STATUS_OK, resource->contentType.c_str(),
                    InjectScript(resource->bytes, BridgeScript()));
        } else {
            Respond(message, SOUP_STATUS_OK, resource->contentType.c_str(), resource->bytes);
        }
    }

    bool ReadValue(const json& source, Variant& out, std::string& error) {
        // Object handles in the JSON are turned back into objects through ObjectFor.
        return VariantFromJson(
            source, [this](std::int64_t handle) { return ObjectFor(handle); }, out, error);
    }

    bool ReadCommand(const json& message, Variant (&values)[5], std::string& error) {
        return CommandFromJson(
            message, [this](std::int64_t handle) { return ObjectFor(handle); }, values, error);
    }

    void Callc(SoupServerMessage* message, const json& body) {
        Variant values[5];
        std::string error;
        if (!ReadCommand(body, values, error)) {
            RespondJson(message, SOUP_STATUS_BAD_REQUEST, {{"error", error}});
            return;
        }
        Variant result;
        {
            // The page is blocked in this request until the result goes back.
            SyncCall blocked(*this);
            // The result is assigned inside the block, so the blocked state ends before the
            // response is sent.
            result = dialog_->callc(values[0], values[1], values[2], values[3], values[4]);
        }
        RespondJson(message, SOUP_STATUS_OK, {{"value", VariantToJson(result)}});
    }

    void GetCom(SoupServerMessage* message, const json& body) {
        Variant id;
        std::string error;
        // A missing name and a name that cannot be read both get the same error text.
        if (!body.contains("name") || !ReadValue(body["name"], id, error)) {
            RespondJson(message, SOUP_STATUS_BAD_REQUEST, {{"error", "missing \"name\""}});
            return;
        }
        const DispatchPtr object = dialog_->getCom(id);
        RespondJson(message, SOUP_STATUS_OK, {{"value", VariantToJson(Variant::Dispatch(object))}});
    }

    void Navigate(SoupServerMessage* message, const json& body) {
        const auto url = body.find("url");
        if (url == body.end() || !url->is_string()) {
            RespondJson(message, SOUP_STATUS_BAD_REQUEST, {{"error", "missing \"url\""}});
            return;
        }
        const bool cancel =
            dialog_->OnBeforeNavigate(Utf8ToUtf16(url->get_ref<const std::string&>()));
        RespondJson(message, SOUP_STATUS_OK, {{"cancel", cancel}});
    }

    // A synchronous request names its page and carries the asynchronous calls the page made
    // since its last synchronous request. They may still be on their way over the WebSocket, or
    // waiting for it to open; running them first keeps the page's order: a call the page
    // made earlier never runs after a later callc.
    void TakeCarried(const json& body) {
        if (const auto page = body.find("page"); page != body.end() && page->is_string()) {
            // A new page id resets the per-page state before any carried call is counted.
            NotePage(page->get<std::string>());
        }
        if (HasTextMember(body, "loaded")) DocumentComplete(TextMember(body, "loaded"));
        const auto carried = body.find("carry");
        if (carried == body.end() || !carried->is_array()) return;
        for (const json& call : *carried) {
            // Entries that are not objects, or that have no text op, are skipped; ReceiveAsync
            // filters the rest.
            if (call.is_object() && HasTextMember(call, "op")) ReceiveAsync(call);
        }
    }

    // The page that speaks now. A new one replaces the earlier page.
    void NotePage(const std::string& page) {
        // The same id changes nothing. A new id resets lastAsync_ to 0, so the new page's first
        // asynchronous call, for example aseq 1, runs.
        if (page == pageId_) return;
        pageId_ = page;
        lastAsync_ = 0;
        // The previous page's connection stops speaking for the page; the new page is heard only
        // after its own hello.
        current_ = nullptr;
        completed_ = false;
        NewPage();
    }

    // Once per page, by whichever way the page says it first: its event over the WebSocket or
    // a synchronous request that overtook it.
    void DocumentComplete(const std::string& url) {
        if (completed_) return;
        completed_ = true;
        // shared_from_this needs this object to be owned by a shared_ptr, which LoopbackTransport
        // guarantees.
        dialog_->OnDocumentComplete(Utf8ToUtf16(url), shared_from_this());
    }

    // An asyncallc or asyncalld, numbered by the page; each number runs once, whichever way it
    // came first.
    void ReceiveAsync(const json& message) {
        const std::string& op = message["op"].get_ref<const std::string&>();
        const auto number = message.find("aseq");
        // Negative, fractional or missing numbers, and any other op, are ignored.
        if ((op != "asyncallc" && op != "asyncalld") || number == message.end() ||
            !number->is_number_unsigned()) {
            return;
        }
        const auto sequence = number->get<std::uint64_t>();
        // A call carried by a synchronous request and later arriving over the WebSocket is dropped
        // the second time: aseq 3 after lastAsync_ 3 does not run. Because the number is recorded
        // before the command is read, a malformed call still uses up its number.
        if (sequence <= lastAsync_) return;
        lastAsync_ = sequence;
        Variant values[5];
        Variant callback;
        std::string error;
        if (!ReadCommand(message, values, error)) return;
        // The callback is optional; without it the variant stays empty.
        if (message.contains("callback") && !ReadValue(message["callback"], callback, error)) {
            return;
        }
        if (op == "asyncallc") {
            dialog_->asyncallc(callback, values[0], values[1], values[2], values[3], values[4]);
        } else {
            dialog_->asyncalld(callback, values[0], values[1], values[2], values[3], values[4]);
        }
    }

    static void OnSocket(SoupServer*, SoupServerMessage*, const char*,
                         SoupWebsocketConnection* connection, gpointer data) {
        auto* self = static_cast<LoopbackPage*>(data);
        // This reference is ours and is dropped in OnSocketClosed or in the destructor.
        self->sockets_.push_back(static_cast<SoupWebsocketConnection*>(g_object_ref(connection)));
        g_signal_connect(connection, "message", G_CALLBACK(OnSocketMessage), self);
        g_signal_connect(connection, "closed", G_CALLBACK(OnSocketClosed), self);
    }

    static void OnSocketClosed(SoupWebsocketConnection* connection, gpointer data) {
        auto* self = static_cast<LoopbackPage*>(data);
        // The handlers are disconnected before the connection leaves sockets_, so it gets no
        // further signals to this object.
        g_signal_handlers_disconnect_by_data(connection, self);
        auto& sockets = self->sockets_;
        sockets.erase(std::remove(sockets.begin(), sockets.end(), connection), sockets.end());
        // Released once the signal that reports the close has returned.
        PostToMainContext([connection] { g_object_unref(connection); });
        // Only the loss of the page's current connection counts as a disconnect.
        if (connection == self->current_) {
            self->current_ = nullptr;
            self->Disconnected();
        }
    }

    static void OnSocketMessage(SoupWebsocketConnection* connection, gint type, GBytes* bytes,
                                gpointer data) {
        // Binary frames are ignored.
        if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
        gsize size = 0;
        const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // An empty frame may give null data; parsing does not throw, and anything that is not an
        // object with a text op is dropped.
        const json message = json::parse(std::string_view(text ? text : "", size), nullptr, false);
        if (message.is_discarded() || !message.is_object() || !HasTextMember(message, "op")) {
            return;
        }
        static_cast<LoopbackPage*>(data)->Receive(connection, message);
    }

    void Receive(SoupWebsocketConnection* connection, const json& message) {
        if (dialog_ == nullptr) return;
        const std::string& op = message["op"].get_ref<const std::string&>();
        if (op == "hello") {
            // NotePage runs before current_ is set, because a new page id clears current_. The
            // same id keeps the page's state, so a reconnecting page does not reset lastAsync_.
            NotePage(TextMember(message, "page"));
            current_ = connection;
            Connected();
            return;
        }
        // Only the current page's connection speaks for the page.
        if (connection != current_) return;
        std::string error;
        if (op == "reply") {
            Variant value;
            if (const json* given = Member(message, "value");
                given && !ReadValue(*given, value, error)) {
                return;
            }
            const json* code = Member(message, "hr");
            // A missing or non-integer hr becomes E_FAIL; the 64-bit value is narrowed to an
            // HRESULT.
            const HRESULT hr = code && code->is_number_integer()
                                   ? static_cast<HRESULT>(code->get<std::int64_t>())
                                   : E_FAIL;
            // A reply without a text id cannot be matched to a request and is dropped.
            if (HasTextMember(message, "id")) {
                Answer(TextMember(message, "id"), hr, std::move(value), message);
            }
        } else if (op == "asyncallc" || op == "asyncalld") {
            ReceiveAsync(message);
        } else {
            // Page events run commands and may call into the page and wait for its answer;
            // they must not run inside this socket's handler, which is what reads that answer.
            PostToMainContext([weak = weak_from_this(), message] {
                if (auto self = weak.lock()) {
                    static_cast<LoopbackPage*>(self.get())->ReceiveEvent(message);
                }
            });
        }
    }

    // Unknown ops are ignored; a missing x or y reads as 0.
    void ReceiveEvent(const json& message) {
        const std::string& op = message["op"].get_ref<const std::string&>();
        if (op == "loaded") {
            DocumentComplete(TextMember(message, "url"));
        } else if (op == "resize") {
            dialog_->OnBodyResize();
        } else if (op == "click") {
            dialog_->OnChromeClick(Utf8ToUtf16(TextMember(message, "source")));
        } else if (op == "press") {
            dialog_->OnChromeMouseDown(Utf8ToUtf16(TextMember(message, "source")),
                                       IntMember(message, "x"), IntMember(message, "y"));
        }
    }

    // The constructor's initializer list depends on this order of fields.
    const LoopbackOptions options_;
    ResourceTable resources_;
    const int listenFd_;
    const int port_;
    const RequestGuard guard_;
    LaunchCode launch_;
    CBSDialog* dialog_ = nullptr;
    std::string startPath_ = "/";
    SoupServer* server_ = nullptr;
    std::vector<SoupWebsocketConnection*> sockets_;
    // One of sockets_, not separately referenced; null while no connection speaks for the page.
    SoupWebsocketConnection* current_ = nullptr;
    std::string pageId_;
    // The highest asynchronous call number run for the current page.
    std::uint64_t lastAsync_ = 0;
    bool completed_ = false;
};

LoopbackTransport::LoopbackTransport(ResourceTable resources, LoopbackOptions options)
    : page_(std::make_shared<LoopbackPage>(std::move(resources), options)) {}

LoopbackTransport::~LoopbackTransport() = default;

void LoopbackTransport::Attach(CBSDialog* dialog) {
    page_->Attach(dialog);
}

int LoopbackTransport::Port() const {
    return page_->Port();
}

std::string LoopbackTransport::LaunchUrl() const {
    return page_->LaunchUrl();
}

}  // namespace Quarvel::UI
