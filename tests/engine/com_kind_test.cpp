// Kind "clsid": a control's registration, its file, and the browser's disabled state.
#include "assistant/engine/check_fix_factory.h"
#include "engine_fixture.h"
#include "platform/registry_api.h"

namespace Quarvel::Assistant::Testing {
namespace {

using namespace Platform;
using S = CheckStatus;

// The control's class id, used both to build its registry keys and as the text of every entry.
constexpr char kClsid[] = "{6A3F1C2E-8B4D-4E7A-9C21-5D0E7F3A1B64}";
constexpr char16_t kControl[] = u"C:\\Program Files (x86)\\Norvale\\SafeEdit\\NvSafeEdit.dll";

class ComKindTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteLinuxFile(LinuxPath(kControl), Dll("1.0.2.8"));
    }
    // Writes the default value of InprocServer32 for the class id. A view of 0 adds no view flag
    // to the write.
    static void Register(REGSAM view = 0) {
        ASSERT_EQ(RegWriteString(HKEY_CLASSES_ROOT,
                                 u"CLSID\\" + Utf8ToUtf16(kClsid) + u"\\InprocServer32", u"",
                                 kControl, REG_SZ, view),
                  ERROR_SUCCESS);
    }
    // The per-user settings key whose Flags value marks the control as disabled. The fix is
    // expected to delete this whole key.
    static std::u16string SettingsKey() {
        return u"Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\" +
               Utf8ToUtf16(kClsid);
    }
    static void SetFlags(DWORD flags) {
        ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, SettingsKey(), u"Flags", flags), ERROR_SUCCESS);
    }
    // Each call builds a fresh entry, so no status or attribute carries over from one check to the
    // next.
    static S Check(const TestSupport::XmlAttributes& attributes = {}) {
        Model::ConfigEntry entry = Entry(kClsid, attributes);
        return GetCheckFix("clsid")->Check(entry);
    }
    static S Fix(const TestSupport::XmlAttributes& attributes = {}) {
        Model::ConfigEntry entry = Entry(kClsid, attributes);
        return GetCheckFix("clsid")->Fix(entry);
    }
};

// With no registration, or with a registration whose file is gone, the check fails and the fix
// answers NotSupported.
TEST_F(ComKindTest, NotRegisteredCannotBeFixed) {
    EXPECT_EQ(Check(), S::Failed);
    EXPECT_EQ(Fix(), S::NotSupported);
    // Registered, but its file is gone.
    Register();
    std::filesystem::remove(LinuxPath(kControl));
    EXPECT_EQ(Check(), S::Failed);
    EXPECT_EQ(Fix(), S::NotSupported);
}

TEST_F(ComKindTest, TheControlsFileIsTested) {
    Register();
    const std::string md5 = TestSupport::Md5Hex(Dll("1.0.2.8"));
    struct Case {
        TestSupport::XmlAttributes attributes;
        S result;
    };
    const Case cases[] = {
        {{}, S::Ok},
        {{{"version", "1.0.2.8"}}, S::Ok},
        {{{"version", ">=1.0.3"}}, S::Outdated},
        {{{"md5", AsciiLower(md5)}}, S::Ok},
        {{{"md5", std::string(32, '0')}}, S::Outdated},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Check(c.attributes), c.result);
        EXPECT_EQ(Fix(c.attributes), c.result);
    }
}

TEST_F(ComKindTest, ADisabledControlIsReenabled) {
    Register();
    // A Flags value of 0 keeps the control enabled, and 1 makes the check report Disabled.
    SetFlags(0);
    EXPECT_EQ(Check(), S::Ok);
    SetFlags(1);
    EXPECT_EQ(Check(), S::Disabled);
    // An outdated version is reported ahead of the disabled state.
    EXPECT_EQ(Check({{"version", "2.0"}}), S::Outdated);
    EXPECT_EQ(Fix(), S::Ok);
    // The fix removes the whole settings key, not just the flag.
    UniqueHKey key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey(), 0, KEY_READ, key.Put()),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Check(), S::Ok);
}

TEST_F(ComKindTest, A64BitControlIsLookedUpInThe64BitView) {
    // Registered for 64-bit processes only, with its file in the native System32.
    const std::u16string native = u"C:\\Windows\\System32\\NvSafeEdit64.dll";
    WriteLinuxFile(LinuxPath(native), Dll("1.0.2.8"));
    ASSERT_EQ(
        RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\" + Utf8ToUtf16(kClsid) + u"\\InprocServer32",
                       u"", native, REG_SZ, KEY_WOW64_64KEY),
        ERROR_SUCCESS);
    // Without the bit attribute the lookup uses the 32-bit view, where nothing is registered.
    EXPECT_EQ(Check(), S::Failed);
    // Found, and its file read from System32 rather than SysWOW64.
    EXPECT_EQ(Check({{"bit", "64"}, {"version", "1.0.2.8"}}), S::Ok);
}

}  // namespace
}  // namespace Quarvel::Assistant::Testing
