/*
 * Drives CBSDialog through CreateBSDialog and the IBSDialog interface. Page-facing calls go to a
 * FakePage, whose onSend hook answers each JSON request by its id, and tests read back what it
 * sent. The fixture records every dialog Make creates and destroys them all in TearDown, then
 * drains any pending quit so one test's quit cannot leak into the next. OnWorker issues calls from
 * a second thread while the test thread keeps pumping messages, which calls that must run on the
 * window thread need in order to finish.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/last_error.h"
#include "common/text_convert.h"
#include "fake_page.h"
#include "loop_helpers.h"
#include "ui/cbs_dialog.h"
#include "ui/com_object.h"
#include "ui/cross_thread.h"
#include "ui/open_dialogs.h"

namespace Quarvel::UI {
namespace {

using Test::FakePage;
using Test::TakePendingQuit;

// One message as the window-message callback received it; defaulted equality lets whole vectors of
// them be compared in one EXPECT_EQ.
struct Forwarded {
    UINT message;
    WPARAM first;
    LPARAM second;
    bool operator==(const Forwarded&) const = default;
};

class DialogTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Every recorded dialog is destroyed here, including ones whose window a test already
        // closed; TakePendingQuit then clears the quit that closing the last dialog can leave.
        for (auto* dialog : dialogs_) DestroyBSDialog(dialog);
        TakePendingQuit();
    }

    // Passes the address of its own copy of info, so a test may change its record after the call.
    // Only non-null results are recorded, so tests that expect creation to fail leave nothing to
    // destroy.
    CBSDialog* Make(BSDialogInfo info = {}) {
        auto* dialog = static_cast<CBSDialog*>(CreateBSDialog(&info));
        if (dialog) dialogs_.push_back(dialog);
        return dialog;
    }

    // Runs `work` on another thread while this one, the window's, handles messages.
    template <typename Work>
    void OnWorker(Work work) {
        // finished is set by a task posted to the main context rather than by the worker itself,
        // so it flips only while the pump below handles messages; until then that pump also serves
        // the worker's SendMessageW calls to the window.
        bool finished = false;
        std::thread worker([&] {
            work();
            PostToMainContext([&] { finished = true; });
        });
        PumpMessagesUntil([&] { return finished; });
        // Joining before returning keeps finished and whatever work captured alive for as long as
        // the thread can touch them.
        worker.join();
    }

    std::vector<CBSDialog*> dialogs_;
};

// A null record and each listed size are all refused, and no refusal leaves an entry in
// OpenDialogs.
TEST_F(DialogTest, ARecordThatIsMissingOrOfAnotherSizeMakesNoDialog) {
    EXPECT_EQ(CreateBSDialog(nullptr), nullptr);
    for (const DWORD size : {0u, 63u, 65u, 128u}) {
        BSDialogInfo info;
        info.size = size;
        EXPECT_EQ(CreateBSDialog(&info), nullptr) << size;
    }
    EXPECT_TRUE(OpenDialogs().empty());
}

TEST_F(DialogTest, CreationTakesTheRecordAndInitialisesTheWindow) {
    auto* plain = Make();
    ASSERT_NE(plain, nullptr);
    // A default record gives the caption style and an empty title.
    EXPECT_EQ(plain->Style(), kCaptionStyle);
    EXPECT_EQ(plain->Title(), u"");

    const auto icon = reinterpret_cast<HICON>(0x1280);
    BSDialogInfo info;
    info.captionStyle = false;
    // A negative width comes back as 0 in TemplateSize, while the height 412 is kept as given.
    info.width = -5;
    info.height = 412;
    info.title = u"Norvale银行网银助手";
    info.icon = icon;
    info.htmlResourceId = 129;
    auto* dialog = Make(info);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Style(), kBorderlessStyle);
    EXPECT_EQ(dialog->ExStyle(), kAppWindowExStyle);
    EXPECT_EQ(dialog->TemplateSize(), (WindowSize{0, 412}));
    EXPECT_EQ(dialog->Title(), u"Norvale银行网银助手");
    // The one icon in the record is set as both the big and the small icon.
    EXPECT_EQ(dialog->BigIcon(), icon);
    EXPECT_EQ(dialog->SmallIcon(), icon);
    EXPECT_EQ(dialog->HtmlResourceId(), 129u);
    EXPECT_EQ(dialog->WindowThreadId(), GetCurrentThreadId());
    // Only the DIALOG and THEME bits are checked; other host flags may be set as well.
    EXPECT_EQ(dialog->HostFlags() & (DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_THEME),
              DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_THEME);
    EXPECT_NE(dialog->GetHwnd(), plain->GetHwnd());
    // Both dialogs are listed, in the order they were created here.
    EXPECT_EQ(OpenDialogs(), (std::vector<IBSDialog*>{plain, dialog}));
}

TEST_F(DialogTest, TheProgramQuitsWhenTheLastOpenDialogCloses) {
    auto* first = Make();
    auto* second = Make();
    // Closing one of two dialogs leaves no quit pending and removes only that dialog from the
    // list.
    first->DestroyWindow();
    EXPECT_FALSE(TakePendingQuit());
    EXPECT_EQ(OpenDialogs(), (std::vector<IBSDialog*>{second}));

    // WM_CLOSE through the window procedure destroys the window and clears GetHwnd; with no dialog
    // left, a quit with exit code 0 is pending.
    SendMessageW(second->GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(second->GetHwnd(), nullptr);
    EXPECT_TRUE(OpenDialogs().empty());
    EXPECT_TRUE(TakePendingQuit());
    EXPECT_EQ(QuitExitCode(), 0);
}

TEST_F(DialogTest, WindowMessagesAreForwardedAsTheTableSays) {
    std::vector<Forwarded> seen;
    IBSDialog* receiver = nullptr;
    BSDialogInfo info;
    // Records each call and answers 42, so a case's expected result shows whether the callback's
    // return value reaches SendMessageW.
    info.windowMessageCallback = [&](IBSDialog* dialog, UINT message, WPARAM w, LPARAM l) {
        receiver = dialog;
        seen.push_back({message, w, l});
        return LRESULT{42};
    };
    auto* dialog = Make(info);
    const HWND window = dialog->GetHwnd();
    // A registered message gets its number at run time, so the case uses notify rather than a
    // constant; the callback sees it as kForwardedNotifyMessage.
    const UINT notify = RegisterWindowMessageW(u"assistantNOTIFY");
    int copyData = 0;

    // WM_COMMAND is forwarded with wParam cleared and the low 16 bits of the original wParam as
    // lParam, so 0x12345 gives 0x2345, and it returns 0. Only WM_COPYDATA returns the callback's
    // 42, and WM_TIMER is not forwarded.
    const struct {
        UINT message;
        WPARAM w;
        LPARAM l;
        LRESULT result;
        std::vector<Forwarded> forwarded;
    } cases[] = {
        {WM_COMMAND, 0x12345, 0, 0, {{WM_COMMAND, 0, 0x2345}}},
        {WM_COPYDATA,
         0x99,
         reinterpret_cast<LPARAM>(&copyData),
         42,
         {{WM_COPYDATA, 0x99, reinterpret_cast<LPARAM>(&copyData)}}},
        {notify, 5, 6, 0, {{kForwardedNotifyMessage, 5, 6}}},
        {WM_TIMER, 1, 0, 0, {}},
    };
    for (const auto& c : cases) {
        seen.clear();
        EXPECT_EQ(SendMessageW(window, c.message, c.w, c.l), c.result) << c.message;
        EXPECT_EQ(seen, c.forwarded) << c.message;
    }
    EXPECT_EQ(receiver, dialog);

    seen.clear();
    // WM_CLOSE is forwarded with zero parameters and the window is still destroyed.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(seen, (std::vector<Forwarded>{{WM_CLOSE, 0, 0}}));
    EXPECT_EQ(dialog->GetHwnd(), nullptr);

    // Without a callback nothing is forwarded and nothing breaks.
    auto* silent = Make();
    EXPECT_EQ(SendMessageW(silent->GetHwnd(), WM_COPYDATA, 1, 2), 0);
}

TEST_F(DialogTest, CrossThreadMessageRejectsANullBlockAndUnknownOpcodes) {
    auto* dialog = Make();
    // The block is valid, so the E_FAIL failures below come from the opcode check or the null
    // block alone.
    const ExecScriptBlock block{u"1"};
    const struct {
        WPARAM opcode;
        const void* block;
        HRESULT expected;
    } cases[] = {
        {kOpCallScript, nullptr, E_FAIL},
        {kOpCreateScriptObject, nullptr, E_FAIL},
        {0, &block, E_FAIL},
        {7, &block, E_FAIL},
        {kOpExecScript, &block, E_POINTER},  // a known opcode reaches its slot: no page yet
    };
    // Each message is sent from a worker so it arrives as a call from another thread; the LRESULT
    // is read back as the HRESULT.
    for (const auto& c : cases) {
        HRESULT got = S_OK;
        OnWorker([&] {
            got = static_cast<HRESULT>(SendMessageW(dialog->GetHwnd(), WM_CROSS_THREAD_CALL,
                                                    c.opcode, reinterpret_cast<LPARAM>(c.block)));
        });
        EXPECT_EQ(got, c.expected) << c.opcode;
    }
}

TEST_F(DialogTest, PageCallsFromOtherThreadsRunOnTheWindowThread) {
    auto* dialog = Make();
    auto page = FakePage::Create();
    page->Connected();
    DWORD ranOn = 0;
    // Records the thread the page request runs on and answers at once, using the id taken from the
    // request.
    page->onSend = [&](const Json& message) {
        ranOn = GetCurrentThreadId();
        page->Answer(message["id"].get<std::string>(), S_OK, Variant::Bstr(u"answer"), {});
    };
    // From this completion on, script calls go to this page.
    dialog->OnDocumentComplete(u"http://127.0.0.1:1/index.html", page);

    HRESULT hr = E_FAIL;
    Variant result;
    OnWorker([&] {
        const Variant args[] = {Variant::I4(2), Variant::Bstr(u"one")};
        hr = dialog->CallScript(u"setItemInfo", args, 2, &result);
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(result, Variant::Bstr(u"answer"));
    // The page call ran on the test thread, which owns the window, not on the worker that made it.
    EXPECT_EQ(ranOn, GetCurrentThreadId());
    ASSERT_EQ(page->sent.size(), 1u);
    EXPECT_EQ(page->sent[0]["function"], "setItemInfo");
    // The arguments go out reversed: args[1], "one", comes first and args[0], 2, second.
    EXPECT_EQ(page->sent[0]["args"].dump(), R"([{"t":"bstr","v":"one"},{"t":"i4","v":2}])");

    // A worker that reaches a destroyed window learns so; it does not hang.
    dialog->DestroyWindow();
    OnWorker([&] { hr = dialog->ExecScript(u"1"); });
    EXPECT_EQ(hr, HResultFromWin32(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(DialogTest, ScriptSlotsNeedThePageDocument) {
    auto* dialog = Make();
    Variant result;
    DispatchPtr object;
    const Variant value = Variant::I4(1);
    // With no OnDocumentComplete yet, every script slot and FitToContent returns E_POINTER, here
    // called directly on the window thread.
    EXPECT_EQ(dialog->CallScript(u"f", nullptr, 0, &result), E_POINTER);
    EXPECT_EQ(dialog->SetScriptVariable(u"v", &value), E_POINTER);
    EXPECT_EQ(dialog->GetScriptVariable(u"v", &result), E_POINTER);
    EXPECT_EQ(dialog->ExecScript(u"1"), E_POINTER);
    EXPECT_EQ(dialog->CreateScriptObject(u"Object", &object, nullptr), E_POINTER);
    EXPECT_EQ(dialog->FitToContent(-1, -1), E_POINTER);
}

TEST_F(DialogTest, ScriptSlotsSendTheirRequestsAndTakeTheAnswers) {
    auto* dialog = Make();
    auto page = FakePage::Create();
    page->Connected();
    // Answers get with I4 9 and construct with a dispatch object of handle 4; every other op gets
    // an empty value.
    page->onSend = [&](const Json& message) {
        const std::string op = message["op"];
        Variant value;
        if (op == "get") value = Variant::I4(9);
        if (op == "construct") value = Variant::Dispatch(page->ObjectFor(4));
        page->Answer(message["id"].get<std::string>(), S_OK, value, {});
    };
    dialog->OnDocumentComplete(u"http://127.0.0.1:1/", page);

    const Variant value = Variant::Bool(true);
    Variant read;
    DispatchPtr made;
    EXPECT_EQ(dialog->SetScriptVariable(u"flag", &value), S_OK);
    EXPECT_EQ(dialog->GetScriptVariable(u"counter", &read), S_OK);
    EXPECT_EQ(read, Variant::I4(9));
    EXPECT_EQ(dialog->ExecScript(u"go()"), S_OK);
    // Starts at E_FAIL, so S_OK afterwards proves the filler ran and its property put was
    // answered.
    HRESULT fillerSaw = E_FAIL;
    EXPECT_EQ(
        dialog->CreateScriptObject(
            u"Thing", &made,
            [&](const DispatchPtr& object) {
                const Variant name = Variant::Bstr(u"n");
                fillerSaw = object->Invoke(u"name", DISPATCH_PROPERTYPUT, {&name, 1}, nullptr);
                // CreateScriptObject returns this S_FALSE rather than S_OK, so the filler's result
                // is what the caller sees.
                return HRESULT{S_FALSE};
            }),
        S_FALSE);
    EXPECT_EQ(fillerSaw, S_OK);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Handle(), 4);

    // Request ids count up from p1 to p5 in call order; the filler's put is the fifth request and
    // names object 4, the handle from the construct answer.
    std::vector<std::string> lines;
    for (const auto& message : page->sent) lines.push_back(message.dump());
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  R"({"op":"set","id":"p1","name":"flag","value":{"t":"bool","v":true}})",
                  R"({"op":"get","id":"p2","name":"counter"})",
                  R"j({"op":"exec","id":"p3","code":"go()"})j",
                  R"({"op":"construct","id":"p4","name":"Thing"})",
                  R"({"op":"set","id":"p5","object":4,"name":"name","value":{"t":"bstr","v":"n"}})",
              }));

    // A constructor that does not give an object.
    page->onSend = [&](const Json& message) {
        // An I4 answer to construct is not an object, so CreateScriptObject fails with
        // DISP_E_TYPEMISMATCH.
        page->Answer(message["id"].get<std::string>(), S_OK, Variant::I4(1), {});
    };
    EXPECT_EQ(dialog->CreateScriptObject(u"NotAnObject", &made, nullptr), DISP_E_TYPEMISMATCH);
}

TEST_F(DialogTest, FitToContentMeasuresThePageWithinTheBounds) {
    auto page = FakePage::Create();
    page->measuredWidth = 640;
    page->measuredHeight = 480;
    // A height of 0 is measured like -1, giving 480. A maxWidth of 600 clips the measured 640 to
    // 600. Bounds of 700x300 clip a requested width of 800 and the measured 480, giving 700x300.
    // An explicit 320x240 with no bounds is used as given.
    const struct {
        bool caption;
        int maxWidth;
        int maxHeight;
        int width;
        int height;
        WindowSize expected;
    } cases[] = {
        {true, 0, 0, -1, -1, {640, 500}},  // a border adds 20 to the measured height
        {false, 0, 0, -1, 0, {640, 480}},       {false, 600, 0, -1, -1, {600, 480}},
        {false, 700, 300, 800, -1, {700, 300}}, {false, 0, 0, 320, 240, {320, 240}},
    };
    for (const auto& c : cases) {
        BSDialogInfo info;
        info.captionStyle = c.caption;
        info.width = c.maxWidth;
        info.height = c.maxHeight;
        // Each case needs its own dialog because the bounds come from the record's width and
        // height.
        auto* dialog = Make(info);
        dialog->OnDocumentComplete(u"http://127.0.0.1:1/", page);
        EXPECT_EQ(dialog->FitToContent(c.width, c.height), S_OK);
        EXPECT_EQ(dialog->Size(), c.expected) << c.width << "x" << c.height;
    }
}

TEST_F(DialogTest, TheInterfaceDefaultsOfSlotsThreeToEight) {
    // Overrides only GetHwnd and FitToContent, so every other call below reaches the interface's
    // default.
    class Minimal : public IBSDialog {
      public:
        HWND GetHwnd() override { return nullptr; }
        HRESULT FitToContent(int, int) override { return S_OK; }
    } minimal;
    IBSDialog& dialog = minimal;
    Variant result = Variant::I4(3);
    DispatchPtr object;
    const Variant value;
    // The default HandleCommand returns false and leaves result untouched, as its earlier I4 3
    // shows.
    EXPECT_FALSE(dialog.HandleCommand(&value, &value, &value, &value, &value, &result));
    EXPECT_EQ(result, Variant::I4(3));
    EXPECT_EQ(dialog.CallScript(u"f", nullptr, 0, &result), E_NOTIMPL);
    EXPECT_EQ(dialog.SetScriptVariable(u"v", &value), E_NOTIMPL);
    EXPECT_EQ(dialog.GetScriptVariable(u"v", &result), E_NOTIMPL);
    EXPECT_EQ(dialog.ExecScript(u"x"), E_NOTIMPL);
    EXPECT_EQ(dialog.CreateScriptObject(u"O", &object, nullptr), E_NOTIMPL);
}

TEST_F(DialogTest, CallcRunsTheCommandCallbackOrGivesEmpty) {
    auto* bare = Make();
    // Without a commandCallback, callc returns an empty Variant.
    EXPECT_EQ(bare->callc(Variant::Bstr(u"x"), {}, {}, {}, {}), Variant());

    IBSDialog* receiver = nullptr;
    std::vector<Variant> received;
    BSDialogInfo info;
    info.commandCallback = [&](IBSDialog* dialog, const Variant* name, const Variant* a1,
                               const Variant* a2, const Variant* a3, const Variant* a4) {
        receiver = dialog;
        // Copies all five arguments, so the check below shows that defaulted ({}) arguments arrive
        // as empty Variants.
        received = {*name, *a1, *a2, *a3, *a4};
        return Variant::Bstr(u"done");
    };
    auto* dialog = Make(info);
    EXPECT_EQ(dialog->callc(Variant::I4(12), Variant::Bstr(u"a"), Variant::Bool(false), {}, {}),
              Variant::Bstr(u"done"));
    EXPECT_EQ(receiver, dialog);
    EXPECT_EQ(received, (std::vector<Variant>{Variant::I4(12), Variant::Bstr(u"a"),
                                              Variant::Bool(false), Variant(), Variant()}));
}

TEST_F(DialogTest, AsyncallcDeliversTheResultAsCallbackCallCallbackResult) {
    BSDialogInfo info;
    // Atomics because the command callback runs on a thread other than the test's.
    std::atomic<DWORD> commandThread{0};
    std::atomic<int> echoes{0};
    info.commandCallback = [&](IBSDialog*, const Variant* name, const Variant* a1, const Variant*,
                               const Variant*, const Variant*) -> Variant {
        commandThread = GetCurrentThreadId();
        if (name->BstrValue() != u"echo") return {};
        ++echoes;
        return *a1;
    };
    auto* dialog = Make(info);
    auto page = FakePage::Create();
    page->Connected();
    page->onSend = [&](const Json& message) {
        page->Answer(message["id"].get<std::string>(), S_OK, {}, {});
    };
    dialog->OnDocumentComplete(u"http://127.0.0.1:1/", page);

    // The command runs elsewhere and its result is sent to the page as a call of "call" on the
    // callback object, with the callback itself first in args and the result second: echo of "x"
    // gives "x".
    dialog->asyncallc(Variant::Dispatch(page->ObjectFor(5)), Variant::Bstr(u"echo"),
                      Variant::Bstr(u"x"), {}, {}, {});
    dialog->asyncallc(Variant::Dispatch(page->ObjectFor(6)), Variant::Bstr(u"no_such"), {}, {}, {},
                      {});
    PumpMessagesUntil([&] { return page->sent.size() == 2; });
    EXPECT_NE(commandThread, GetCurrentThreadId());
    EXPECT_EQ(
        page->sent[0].dump(),
        R"({"op":"call","id":"p1","object":5,"function":"call","args":[{"t":"dispatch","v":5},{"t":"bstr","v":"x"}]})");
    // An unknown command yields an empty Variant, which is still sent as the second argument.
    EXPECT_EQ(page->sent[1]["args"].dump(), R"([{"t":"dispatch","v":6},{"t":"empty"}])");
    // Each task let go of its callback, and the page was told.
    PumpMessagesUntil([&] { return page->released.size() == 2; });

    // A callback that is not an object: the command runs, nothing reaches the page. The
    // marker task after it calls back once the first task is over.
    const int echoesBefore = echoes.load();
    dialog->asyncallc(Variant::Bstr(u"not a function"), Variant::Bstr(u"echo"), {}, {}, {}, {});
    dialog->asyncallc(Variant::Dispatch(page->ObjectFor(7)), Variant::Bstr(u""), {}, {}, {}, {});
    PumpMessagesUntil([&] { return page->sent.size() == 3; });
    EXPECT_EQ(page->sent[2]["object"], 7);
    EXPECT_EQ(echoes.load(), echoesBefore + 1);
}

TEST_F(DialogTest, ChromeClicksActByTheReceivingIdAndNotifyTheHost) {
    std::vector<std::u16string> notified;
    const auto menu = reinterpret_cast<HMENU>(0x129);
    BSDialogInfo info;
    info.menu = menu;
    info.commandCallback = [&](IBSDialog*, const Variant* name, const Variant* a1,
                               const Variant* a2, const Variant*, const Variant*) -> Variant {
        // Every click reports ui_notify with the clicked id as a1 and an empty a2.
        EXPECT_EQ(name->BstrValue(), u"ui_notify");
        EXPECT_EQ(a2->Type(), VT_EMPTY);
        notified.push_back(a1->BstrValue());
        return {};
    };
    auto* dialog = Make(info);
    const struct {
        const char16_t* id;
        int showCommand;
        bool quits;
    } cases[] = {
        {u"ui_close", 0, false},
        {u"ui_maximize", SW_SHOWMAXIMIZED, false},
        {u"ui_restore", SW_RESTORE, false},
        {u"ui_minimize", SW_MINIMIZE, false},
        {u"close_icon", 0, false},
        {u"", 0, false},
        {u"ui_quit", 0, true},
    };
    for (const auto& c : cases) {
        // Resetting to 0 before each click lets ShowCommand show what that click alone did.
        dialog->ShowWindow(0);
        notified.clear();
        dialog->OnChromeClick(c.id);
        EXPECT_EQ(dialog->ShowCommand(), c.showCommand) << Utf16ToUtf8(c.id);
        EXPECT_EQ(notified, std::vector<std::u16string>{c.id});
        EXPECT_EQ(TakePendingQuit(), c.quits) << Utf16ToUtf8(c.id);
    }
    // No click destroyed the window, ui_close and ui_quit included.
    EXPECT_EQ(dialog->GetHwnd() != nullptr, true);

    // Without a menuProvider, the popup uses info.menu; when a provider is set, its menu is shown
    // instead.
    dialog->OnChromeClick(u"ui_menu");
    EXPECT_EQ(dialog->LastPopupMenu(), menu);
    const auto provided = reinterpret_cast<HMENU>(0x130);
    // Only dialogs made after this change see the provider, since Make passes its own copy of
    // info.
    info.menuProvider = [&](IBSDialog*) { return provided; };
    auto* withProvider = Make(info);
    withProvider->OnChromeClick(u"ui_menu");
    EXPECT_EQ(withProvider->LastPopupMenu(), provided);
}

TEST_F(DialogTest, APressOnTheTitleDragsUnlessItLandsOnAnotherIdentifiedElement) {
    auto* dialog = Make();
    // A press on an identified element other than ui_title starts no drag, so the first position
    // seen comes from the empty-id press.
    dialog->OnChromeMouseDown(u"badge", 10, 20);
    dialog->OnChromeMouseDown(u"", 300, 40);
    // The drag arrives through the message queue, so the test pumps until it shows.
    PumpMessagesUntil([&] { return dialog->LastDragPosition() != 0; });
    // The position packs y in the high 16 bits and x in the low: x 300, y 40 gives (40 << 16) |
    // 300.
    EXPECT_EQ(dialog->LastDragPosition(), (40 << 16) | 300);
    dialog->OnChromeMouseDown(u"ui_title", 7, 9);
    PumpMessagesUntil([&] { return dialog->LastDragPosition() == ((9 << 16) | 7); });
}

TEST_F(DialogTest, TheFirstLoadedPageIsKeptAndANavigationToItIsCancelled) {
    auto* dialog = Make();
    auto first = FakePage::Create();
    auto second = FakePage::Create();
    EXPECT_FALSE(dialog->Centered());
    // The first completion centres the window and keeps the URL lower-cased and without its
    // fragment: Index.html#top becomes index.html.
    dialog->OnDocumentComplete(u"http://127.0.0.1:8/Index.html#top", first);
    EXPECT_TRUE(dialog->Centered());
    EXPECT_EQ(dialog->CurrentUrl(), u"http://127.0.0.1:8/index.html");

    const struct {
        const char16_t* target;
        bool cancel;
    } cases[] = {
        {u"http://127.0.0.1:8/index.html#", true}, {u"http://127.0.0.1:8/INDEX.html#section", true},
        {u"http://127.0.0.1:8/index.html/", true}, {u"http://127.0.0.1:8/other.html", false},
        {u"http://127.0.0.1:8/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dialog->OnBeforeNavigate(c.target), c.cancel) << Utf16ToUtf8(c.target);
    }

    // A later completion updates CurrentUrl but not the page that script calls use.
    dialog->OnDocumentComplete(u"http://127.0.0.1:8/other.html", second);
    EXPECT_EQ(dialog->CurrentUrl(), u"http://127.0.0.1:8/other.html");
    // Page calls still go to the page kept at the first load.
    first->Connected();
    first->onSend = [&](const Json& message) {
        first->Answer(message["id"].get<std::string>(), S_OK, {}, {});
    };
    EXPECT_EQ(dialog->ExecScript(u"1"), S_OK);
    EXPECT_EQ(first->sent.size(), 1u);
    EXPECT_TRUE(second->sent.empty());
}

TEST(ComObject, NoClassIsRegisteredOnThisMachine) {
    auto page = FakePage::Create();
    DispatchPtr object = page->ObjectFor(1);
    // Every id, whether a ProgID, a CLSID, empty or malformed, gets REGDB_E_CLASSNOTREG, and the
    // out pointer, which starts non-null, is reset.
    for (const char16_t* id : {u"Scripting.FileSystemObject",
                               u"{0D43FE01-F093-11CF-8940-00A0C9054228}", u"", u"{broken"}) {
        EXPECT_EQ(CreateComObject(id, &object), REGDB_E_CLASSNOTREG);
        EXPECT_EQ(object, nullptr);
    }
    // A null out pointer is answered with E_POINTER.
    EXPECT_EQ(CreateComObject(u"Scripting.FileSystemObject", nullptr), E_POINTER);
}

}  // namespace
}  // namespace Quarvel::UI
