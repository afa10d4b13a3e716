/*
 * Connects a dialog to a script over two file descriptors, one JSON object per line. ScriptPage
 * reads lines asynchronously, keeping one read pending while each line is handled. It routes
 * callc, asyncallc and asyncalld to the dialog, and routes reply lines to the dialog waits and
 * page calls that expect them. Results, errors, callbacks, dialog requests and the exit line go
 * out as blocking writes. ScriptCallback and ScriptDialogs hold the page only weakly, and Attach
 * must run before any line is handled, since the handlers use the dialog it sets.
 */
#include "ui/script_transport.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "common/text_convert.h"
#include "ui/cbs_dialog.h"
#include "ui/message_loop.h"
#include "ui/page_link.h"
#include "ui/variant_json.h"
#include "ui/window.h"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>

namespace Quarvel::UI {

namespace {

using json = Json;

// An answer the script gave to one dialog line.
struct DialogWait {
    // Set by HandleReply; ShowDialog's nested message loop stops on it.
    bool answered = false;
    // IDOK, IDYES or IDNO once answered.
    int answer = 0;
};

}  // namespace

// The script as the dialog's page: the reading side, the writing side and the page link.
class ScriptPage : public PageLink {
  public:
    // The FALSE passed for inputFd leaves the descriptor open when the stream is freed.
    ScriptPage(int inputFd, int outputFd, ScriptTransportOptions options)
        : PageLink(std::chrono::milliseconds(0)),
          output_(outputFd),
          options_(options),
          cancellable_(g_cancellable_new()),
          input_(g_data_input_stream_new(g_unix_input_stream_new(inputFd, FALSE))) {
        // The data stream holds the only reference to the raw stream.
        g_object_unref(g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(input_)));
        // Lines end at "\n" alone; a "\r" before it stays part of the line's text.
        g_data_input_stream_set_newline_type(input_, G_DATA_STREAM_NEWLINE_TYPE_LF);
    }

    // Cancelling first ends a pending read with G_IO_ERROR_CANCELLED, and its callback then frees
    // its weak pointer without touching the page.
    ~ScriptPage() override {
        g_cancellable_cancel(cancellable_);
        g_object_unref(input_);
        g_object_unref(cancellable_);
    }

    // The dialog is set before OnDocumentComplete and the first read because the line handlers
    // call into it. shared_from_this needs the page to be owned by a shared_ptr, which
    // ScriptTransport's make_shared provides.
    void Start(CBSDialog* dialog) {
        dialog_ = dialog;
        Connected();
        dialog_->OnDocumentComplete(u"about:script", shared_from_this());
        ReadNext();
    }

    void WriteLine(const json& message) {
        // Indent -1 writes one line with no newline inside it. error_handler_t::replace
        // substitutes invalid UTF-8 instead of letting dump throw.
        std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
        text += '\n';
        std::size_t done = 0;
        // The loop repeats until the whole line is out, covering partial writes and EINTR. Any
        // other error, or a write of zero bytes, silently drops the rest of the line.
        while (done < text.size()) {
            const ssize_t n = ::write(output_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    int ShowDialog(const DialogRequest& request);

  protected:
    void Transmit(const json& message) override {
        WriteLine(message);
        // With autoReply, each page call is answered at once with S_OK and an empty value. This
        // reads "id" as a string, so the message must carry a string id.
        if (options_.autoReply) Answer(message["id"].get<std::string>(), S_OK, Variant(), {});
    }

  private:
    void ReadNext() {
        // The heap-allocated weak pointer is the callback's user data. The callback takes
        // ownership of it on every path, and being weak it lets the page be destroyed while a read
        // is still pending.
        auto* weak =
            new std::weak_ptr<ScriptPage>(std::static_pointer_cast<ScriptPage>(shared_from_this()));
        g_data_input_stream_read_line_async(
            input_, G_PRIORITY_DEFAULT, cancellable_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::weak_ptr<ScriptPage>> owner(
                    static_cast<std::weak_ptr<ScriptPage>*>(data));
                gsize length = 0;
                GError* error = nullptr;
                char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source),
                                                                  result, &length, &error);
                const bool cancelled =
                    error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                if (error) g_error_free(error);
                auto self = owner->lock();
                // A cancelled read or a destroyed page ends the reading loop without starting
                // another read.
                if (cancelled || !self) {
                    g_free(line);
                    return;
                }
                // A null line without cancellation means end of input or a read error; both end
                // the session.
                if (line == nullptr) {
                    self->EndOfInput();
                    return;
                }
                std::string text(line, length);
                g_free(line);
                // The next line is read while this one is handled, so that replies arrive
                // during the nested waits it may cause.
                self->ReadNext();
                self->HandleLine(text);
            },
            weak);
    }

    // ended_ makes current and later ShowDialog calls return their default answers. WM_CLOSE is
    // posted rather than sent, so the window closes from the message loop.
    void EndOfInput() {
        ended_ = true;
        Gone();
        if (dialog_ != nullptr) PostMessageW(dialog_->GetHwnd(), WM_CLOSE, 0, 0);
    }

    // id is echoed as received; it is null when the line had none or could not be parsed.
    void Error(const json& id, const std::string& message) {
        WriteLine({{"op", "error"}, {"id", id}, {"message", message}});
    }

    bool ReadValue(const json& source, Variant& out, std::string& error) {
        return VariantFromJson(
            source, [this](std::int64_t handle) { return ObjectFor(handle); }, out, error);
    }

    bool ReadCommand(const json& message, Variant (&values)[5], std::string& error) {
        return CommandFromJson(
            message, [this](std::int64_t handle) { return ObjectFor(handle); }, values, error);
    }

    void HandleLine(const std::string& text) {
        // Parsing without exceptions turns bad JSON into a discarded value instead of throwing.
        const json line = json::parse(text, nullptr, false);
        if (line.is_discarded() || !line.is_object()) {
            Error(nullptr, "not a JSON object");
            return;
        }
        // Any JSON type is accepted as an id here; only replies require a string.
        const json id = line.contains("id") ? line["id"] : json(nullptr);
        const auto op = line.find("op");
        if (op == line.end() || !op->is_string()) {
            Error(id, "missing \"op\"");
            return;
        }
        const std::string& name = op->get_ref<const std::string&>();
        if (name == "callc") {
            HandleCallc(line, id);
        } else if (name == "asyncallc" || name == "asyncalld") {
            HandleAsync(line, id, name == "asyncallc");
        } else if (name == "reply") {
            HandleReply(line, id);
        } else {
            Error(id, "unknown op \"" + name + "\"");
        }
    }

    void HandleCallc(const json& line, const json& id) {
        Variant values[5];
        std::string error;
        if (!ReadCommand(line, values, error)) {
            Error(id, error);
            return;
        }
        Variant result;
        {
            // The script waits for this result and answers nothing meanwhile.
            SyncCall blocked(*this);
            result = dialog_->callc(values[0], values[1], values[2], values[3], values[4]);
        }
        // The result is written only after the SyncCall scope has ended.
        WriteLine({{"op", "result"}, {"id", id}, {"value", VariantToJson(result)}});
    }

    void HandleAsync(const json& line, const json& id, bool queued);

    void HandleReply(const json& line, const json& id) {
        if (!id.is_string()) {
            Error(id, "a reply needs the string id of the call it answers");
            return;
        }
        const std::string& key = id.get_ref<const std::string&>();
        Variant value;
        std::string error;
        if (line.contains("value") && !ReadValue(line["value"], value, error)) {
            Error(id, error);
            return;
        }
        // Dialog ids are checked before pending page calls.
        if (const auto wait = dialogs_.find(key); wait != dialogs_.end()) {
            // Only a VT_I4 value counts; anything else, including a missing "value", becomes 0 and
            // is refused, and the dialog then keeps waiting. IDOK is 1, IDYES 6 and IDNO 7.
            const int answer = value.Type() == VT_I4 ? value.I4Value() : 0;
            if (answer != IDOK && answer != IDYES && answer != IDNO) {
                Error(id, "a dialog is answered with 1, 6 or 7");
                return;
            }
            wait->second->answered = true;
            wait->second->answer = answer;
            // The entry is erased here, so a second reply with the same id falls through to the
            // page-call path.
            dialogs_.erase(wait);
            return;
        }
        HRESULT hr = S_OK;
        if (const auto code = line.find("hr"); code != line.end()) {
            if (!code->is_number_integer()) {
                Error(id, "\"hr\" must be an integer");
                return;
            }
            hr = static_cast<HRESULT>(code->get<std::int64_t>());
        }
        // Answer receives the whole line as well; false means no pending call had that id.
        if (!Answer(key, hr, std::move(value), line)) Error(id, "no call waits for this reply");
    }

    const int output_;
    const ScriptTransportOptions options_;
    GCancellable* cancellable_;
    GDataInputStream* input_;
    CBSDialog* dialog_ = nullptr;
    bool ended_ = false;
    // Counter behind the dialog ids "d1", "d2" and so on; no id repeats within one page.
    std::uint64_t nextDialog_ = 0;
    // The waits are shared so that each one outlives its map entry: HandleReply erases the entry
    // while ShowDialog still reads the wait.
    std::map<std::string, std::shared_ptr<DialogWait>> dialogs_;
};

namespace {

// The script callback of an asyncallc line with "callback": true. Its call becomes the
// callback line of that asyncallc's id.
class ScriptCallback : public IDispatch {
  public:
    // Carries the id of the asyncallc line, so the script can match each callback line to its
    // call.
    ScriptCallback(std::weak_ptr<ScriptPage> page, DWORD windowThread, json id)
        : page_(std::move(page)), windowThread_(windowThread), id_(std::move(id)) {}

    HRESULT Invoke(std::u16string_view member, WORD flags, std::span<const Variant> args,
                   Variant*) override {
        // Calls are served only on the window thread given at creation; any other thread gets
        // RPC_E_WRONG_THREAD.
        if (GetCurrentThreadId() != windowThread_) return RPC_E_WRONG_THREAD;
        // Only a method call of "call" with at least one argument is served. Only the first
        // argument is sent and no result is set, so each call writes one callback line.
        if (member != u"call" || !(flags & DISPATCH_METHOD) || args.empty()) {
            return DISP_E_MEMBERNOTFOUND;
        }
        auto page = page_.lock();
        // Once the page is gone, the callback reports RPC_E_DISCONNECTED instead of writing.
        if (!page) return RPC_E_DISCONNECTED;
        page->WriteLine({{"op", "callback"}, {"id", id_}, {"value", VariantToJson(args[0])}});
        return S_OK;
    }
    std::optional<std::int64_t> Handle() const override { return std::nullopt; }

  private:
    std::weak_ptr<ScriptPage> page_;
    DWORD windowThread_;
    json id_;
};

// The message boxes of the script transport.
class ScriptDialogs : public IDialogs {
  public:
    explicit ScriptDialogs(std::weak_ptr<ScriptPage> page) : page_(std::move(page)) {}

    int Show(const DialogRequest& request) override {
        // The box goes through SendToMainContext. When the page is gone, the default answer comes
        // back without asking, as ShowDialog does after end of input.
        return static_cast<int>(SendToMainContext([&]() -> LRESULT {
            auto page = page_.lock();
            if (!page) return request.kind == DialogKind::YesNo ? IDNO : IDOK;
            return page->ShowDialog(request);
        }));
    }

  private:
    std::weak_ptr<ScriptPage> page_;
};

}  // namespace

void ScriptPage::HandleAsync(const json& line, const json& id, bool queued) {
    Variant values[5];
    std::string error;
    if (!ReadCommand(line, values, error)) {
        Error(id, error);
        return;
    }
    // "callback" is optional and defaults to true. With false, an empty Variant is passed and no
    // callback object is made.
    const auto flag = line.find("callback");
    if (flag != line.end() && !flag->is_boolean()) {
        Error(id, "\"callback\" must be true or false");
        return;
    }
    Variant callback;
    if (flag == line.end() || flag->get<bool>()) {
        callback = Variant::Dispatch(std::make_shared<ScriptCallback>(
            std::static_pointer_cast<ScriptPage>(shared_from_this()), WindowThread(), id));
    }
    // queued picks asyncallc over asyncalld. Nothing is written back here; answers arrive only as
    // callback lines.
    if (queued) {
        dialog_->asyncallc(callback, values[0], values[1], values[2], values[3], values[4]);
    } else {
        dialog_->asyncalld(callback, values[0], values[1], values[2], values[3], values[4]);
    }
}

int ScriptPage::ShowDialog(const DialogRequest& request) {
    const int fallback = request.kind == DialogKind::YesNo ? IDNO : IDOK;
    // After end of input, nothing is written and the default answer comes back at once.
    if (ended_) return fallback;
    // The first dialog of a page gets the id "d1".
    const std::string id = "d" + std::to_string(++nextDialog_);
    WriteLine({{"op", "dialog"},
               {"id", id},
               {"kind", request.kind == DialogKind::YesNo ? "yesno" : "message"},
               {"content", Utf16ToUtf8(request.content)},
               {"instruction", Utf16ToUtf8(request.instruction)},
               {"title", Utf16ToUtf8(request.title)},
               {"icon", request.icon},
               {"yes", Utf16ToUtf8(request.yesText)},
               {"no", Utf16ToUtf8(request.noText)}});
    // With autoReply, the dialog line is still written but no answer is awaited.
    if (options_.autoReply) return fallback;
    auto wait = std::make_shared<DialogWait>();
    dialogs_[id] = wait;
    // This strong reference keeps the page alive through the nested loop, even if every other
    // owner lets go.
    const auto self = shared_from_this();
    // Replies reach HandleReply while messages are pumped here, through the read that ReadNext
    // keeps pending.
    PumpMessagesUntil([&] { return wait->answered || ended_; });
    // The entry is still present when end of input stopped the wait; erasing an id that was
    // already answered does nothing.
    dialogs_.erase(id);
    return wait->answered ? wait->answer : fallback;
}

// make_shared gives the page the shared ownership that shared_from_this requires.
ScriptTransport::ScriptTransport(int inputFd, int outputFd, ScriptTransportOptions options)
    : page_(std::make_shared<ScriptPage>(inputFd, outputFd, options)) {}

ScriptTransport::~ScriptTransport() = default;

void ScriptTransport::Attach(CBSDialog* dialog) {
    page_->Start(dialog);
}

std::shared_ptr<IDialogs> ScriptTransport::Dialogs() const {
    // Each call makes a new ScriptDialogs that holds only a weak reference to the page.
    return std::make_shared<ScriptDialogs>(page_);
}

void ScriptTransport::WriteExit(int code) {
    // Written directly, without checking whether input has ended.
    page_->WriteLine({{"op", "exit"}, {"code", code}});
}

}  // namespace Quarvel::UI
