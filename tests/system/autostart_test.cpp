// The per-user Run entry.
#include "system/autostart.h"
#include "system/registry_key.h"
#include "system_fixture.h"

namespace Quarvel::System::Testing {
namespace {

using namespace Platform;

class AutoStartTest : public SystemTest {
  protected:
    // Reports the error from opening the Run key first, so a missing key is not mistaken for a
    // missing value; values are read up to a size of 1024.
    static LONG ReadRun(const std::u16string& name, std::u16string* value) {
        RegistryKey key;
        const LONG rc = key.OpenKey(HKEY_CURRENT_USER,
                                    u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", KEY_READ);
        return rc != ERROR_SUCCESS ? rc : key.ReadString(name, value, 1024);
    }
};

TEST(AutoStartNameTest, NameComesFromTheLastPathPart) {
    struct Case {
        const char16_t* commandLine;
        const char16_t* name;
    };
    // The name is the text after the last slash or backslash anywhere in the line, even in the
    // arguments, cut at its first dot. For example, C:\a\b/c.d.e gives c, and a line ending in a
    // backslash gives an empty name.
    const Case cases[] = {
        {uR"("C:\Program Files\Norvale\Pellun.exe" Norvale.exe 103 102 128 0)", u"Pellun"},
        {u"pellun", u"pellun"},
        {uR"(C:\a\b/c.d.e)", u"c"},
        {uR"("C:\Norvale\Pellun.exe" C:\logs\x.txt)", u"x"},
        {uR"("C:\Norvale\Pellun.exe" --url=http://bank/x)", u"x"},
        {uR"(C:\Norvale\)", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutoStartValueName(c.commandLine), c.name) << Utf16ToUtf8(c.commandLine);
    }
}

TEST_F(AutoStartTest, EnableWritesAndDisableRemoves) {
    const std::u16string line =
        uR"("C:\Program Files\Norvale\Pellun.exe" Norvale.exe 103 102 128 0)";
    std::u16string value;
    // Disabling with no entry stored yet reports false.
    EXPECT_FALSE(SetAutoStart(line.c_str(), false));
    ASSERT_TRUE(SetAutoStart(u"C:\\Old\\Pellun.exe", true));
    // Enabling again writes the new line under the same name "Pellun", replacing the older command
    // line.
    ASSERT_TRUE(SetAutoStart(line.c_str(), true));
    ASSERT_EQ(ReadRun(u"Pellun", &value), ERROR_SUCCESS);
    EXPECT_EQ(value, line);
    EXPECT_TRUE(SetAutoStart(line.c_str(), false));
    EXPECT_EQ(ReadRun(u"Pellun", &value), ERROR_FILE_NOT_FOUND);
    // A second disable finds nothing to remove and reports false.
    EXPECT_FALSE(SetAutoStart(line.c_str(), false));
    EXPECT_FALSE(SetAutoStart(nullptr, true));
}

}  // namespace
}  // namespace Quarvel::System::Testing
