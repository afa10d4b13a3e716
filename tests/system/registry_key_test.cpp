// RegistryKey: every operation with its Win32 codes, the views it keeps, and tree deletion.
#include <vector>

#include "platform/registry_api.h"
#include "platform/registry_data.h"
#include "system/registry_key.h"
#include "system_fixture.h"

namespace Quarvel::System::Testing {
namespace {

using namespace Platform;

// SetUp creates this key under HKEY_CURRENT_USER, and every test writes its values there.
constexpr char16_t kTestKey[] = u"Software\\Norvale Test";

class RegistryKeyTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        // key_ stays open for the whole test with read and write rights.
        ASSERT_EQ(key_.CreateKey(HKEY_CURRENT_USER, kTestKey, KEY_READ | KEY_WRITE), ERROR_SUCCESS);
    }
    // Writes bytes of any type straight through RegSetValueExW, so the tests can store data shapes
    // that RegistryKey's own writers would not produce.
    void Raw(const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
        ASSERT_EQ(
            RegSetValueExW(key_.Handle(), name, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
    }
    // Copies encoded registry data into a byte vector for Raw.
    static std::vector<BYTE> Bytes(const RegistryBytes& data) { return {data.begin(), data.end()}; }

    RegistryKey key_;
};

TEST_F(RegistryKeyTest, ReadsCheckTypeAndShape) {
    // Stored little-endian: the bytes 78 56 34 12 read back as 0x12345678.
    Raw(u"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12});
    Raw(u"short dword", REG_DWORD, {1, 2});
    Raw(u"text", REG_SZ, Bytes(EncodeRegString(u"hello")));
    Raw(u"expand", REG_EXPAND_SZ, Bytes(EncodeRegString(u"%TEMP%")));
    Raw(u"empty", REG_SZ, {});
    Raw(u"odd", REG_SZ, {'a', 0, 0});
    Raw(u"unterminated", REG_SZ, {'a', 0, 'b', 0});
    Raw(u"binary", REG_BINARY, {1, 2, 3});
    Raw(u"multi", REG_MULTI_SZ, Bytes(EncodeRegMultiString({u"a"})));

    struct Case {
        const char16_t* name;
        LONG dword, string, binary;
    };
    // 0 is ERROR_SUCCESS, 13 is ERROR_INVALID_DATA and 2 is ERROR_FILE_NOT_FOUND. Each reader
    // accepts only its own type in a well-formed shape: a DWORD of exactly 4 bytes; a REG_SZ or
    // REG_EXPAND_SZ string with an even byte count ending in a null character, or empty;
    // REG_BINARY of any length. REG_MULTI_SZ fits none of them.
    const Case cases[] = {
        {u"dword", 0, 13, 13},         {u"short dword", 13, 13, 13}, {u"text", 13, 0, 13},
        {u"expand", 13, 0, 13},        {u"empty", 13, 0, 13},        {u"odd", 13, 13, 13},
        {u"unterminated", 13, 13, 13}, {u"binary", 13, 13, 0},       {u"multi", 13, 13, 13},
        {u"absent", 2, 2, 2},
    };
    for (const Case& c : cases) {
        // Fresh buffers and lengths each round, so one read's result cannot affect the next.
        DWORD dword = 0;
        char16_t text[64];
        DWORD chars = 64;
        BYTE bytes[64];
        DWORD length = 64;
        EXPECT_EQ(key_.ReadDword(c.name, &dword), c.dword) << Utf16ToUtf8(c.name);
        EXPECT_EQ(key_.ReadString(c.name, text, &chars), c.string) << Utf16ToUtf8(c.name);
        EXPECT_EQ(key_.ReadBinary(c.name, bytes, &length), c.binary) << Utf16ToUtf8(c.name);
    }
    DWORD dword = 0;
    ASSERT_EQ(key_.ReadDword(u"dword", &dword), ERROR_SUCCESS);
    EXPECT_EQ(dword, 0x12345678u);
}

TEST_F(RegistryKeyTest, StringLengthsCountTheTerminator) {
    ASSERT_EQ(key_.WriteString(u"v", u"abc"), ERROR_SUCCESS);
    // The x's show that the read writes the terminator itself, since buffer[3] held x before the
    // read.
    char16_t buffer[8] = {u'x', u'x', u'x', u'x', u'x'};
    DWORD length = 4;
    ASSERT_EQ(key_.ReadString(u"v", buffer, &length), ERROR_SUCCESS);
    // The length counts characters including the terminator, so abc needs 4.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::u16string(buffer), u"abc");

    length = 3;
    // One character short gives ERROR_MORE_DATA, and length is set to the 4 that are needed.
    EXPECT_EQ(key_.ReadString(u"v", buffer, &length), ERROR_MORE_DATA);
    EXPECT_EQ(length, 4u);

    // 511 characters fit a buffer of 512; 512 do not.
    std::u16string text;
    ASSERT_EQ(key_.WriteString(u"long", std::u16string(511, u'a').c_str()), ERROR_SUCCESS);
    // The limit of 512 also counts the terminator, so 511 characters plus the null fit.
    EXPECT_EQ(key_.ReadString(u"long", &text, 512), ERROR_SUCCESS);
    EXPECT_EQ(text.size(), 511u);
    ASSERT_EQ(key_.WriteString(u"long", std::u16string(512, u'a').c_str()), ERROR_SUCCESS);
    text = u"kept";
    // On failure the string keeps its earlier contents.
    EXPECT_EQ(key_.ReadString(u"long", &text, 512), ERROR_MORE_DATA);
    EXPECT_EQ(text, u"kept");

    Raw(u"empty", REG_SZ, {});
    length = 8;
    ASSERT_EQ(key_.ReadString(u"empty", buffer, &length), ERROR_SUCCESS);
    // Empty data reads as an empty string with the terminator written, since buffer[0] held a from
    // the earlier read.
    EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(RegistryKeyTest, WritesDataAsWindowsStoresIt) {
    ASSERT_EQ(key_.WriteDword(u"d", 0xA1B2C3D4), ERROR_SUCCESS);
    ASSERT_EQ(key_.WriteString(u"s", u"x", REG_EXPAND_SZ), ERROR_SUCCESS);
    const BYTE bytes[] = {9, 8, 7};
    ASSERT_EQ(key_.WriteBinary(u"b", bytes, sizeof bytes), ERROR_SUCCESS);
    // A null string is refused with ERROR_INVALID_DATA, and, as the ReadRaw below shows, no value
    // is created.
    EXPECT_EQ(key_.WriteString(u"null", nullptr), ERROR_INVALID_DATA);

    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The stored bytes: a DWORD little-endian, a string as UTF-16 with its two-byte terminator,
    // and binary data unchanged.
    const Case cases[] = {
        {u"d", REG_DWORD, {0xD4, 0xC3, 0xB2, 0xA1}},
        {u"s", REG_EXPAND_SZ, {'x', 0, 0, 0}},
        {u"b", REG_BINARY, {9, 8, 7}},
    };
    for (const Case& c : cases) {
        DWORD type = 0;
        BYTE data[16];
        DWORD length = sizeof data;
        ASSERT_EQ(key_.ReadRaw(c.name, &type, data, &length), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<BYTE>(data, data + length), c.data);
    }
    DWORD type = 0, length = 0;
    EXPECT_EQ(key_.ReadRaw(u"null", &type, nullptr, &length), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key_.DeleteValue(u"d"), ERROR_SUCCESS);
    // The second delete finds nothing and returns ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(key_.DeleteValue(u"d"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeyTest, AFailedOpenLeavesTheKeyAsItWas) {
    ASSERT_EQ(key_.WriteDword(u"marker", 7), ERROR_SUCCESS);
    // The failed open must neither close nor replace the handle already open.
    EXPECT_EQ(key_.OpenKey(HKEY_CURRENT_USER, u"Software\\Absent", KEY_READ | KEY_WOW64_64KEY),
              ERROR_FILE_NOT_FOUND);
    DWORD marker = 0;
    EXPECT_EQ(key_.ReadDword(u"marker", &marker), ERROR_SUCCESS);
    // ViewBits stays 0 because key_ was created without a view flag.
    EXPECT_EQ(key_.ViewBits(), 0u);

    ASSERT_EQ(key_.OpenKey(HKEY_CURRENT_USER, kTestKey, KEY_READ | KEY_WOW64_64KEY), ERROR_SUCCESS);
    // A successful open records the view flag it was given.
    EXPECT_EQ(key_.ViewBits(), KEY_WOW64_64KEY);
    // Closing clears both the handle and the view, and later reads get ERROR_INVALID_HANDLE.
    EXPECT_EQ(key_.CloseKey(), ERROR_SUCCESS);
    EXPECT_EQ(key_.Handle(), nullptr);
    EXPECT_EQ(key_.ViewBits(), 0u);
    EXPECT_EQ(key_.ReadDword(u"marker", &marker), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryKeyTest, DeleteTreeRemovesEverythingBelow) {
    RegistryKey deep;
    ASSERT_EQ(deep.CreateKey(HKEY_CURRENT_USER, u"Software\\Norvale Test\\Tree\\a\\b\\c",
                             KEY_READ | KEY_WRITE),
              ERROR_SUCCESS);
    ASSERT_EQ(deep.WriteDword(u"v", 1), ERROR_SUCCESS);
    RegistryKey side;
    ASSERT_EQ(
        side.CreateKey(HKEY_CURRENT_USER, u"Software\\Norvale Test\\Tree\\d", KEY_READ | KEY_WRITE),
        ERROR_SUCCESS);
    deep.CloseKey();
    side.CloseKey();

    // A key that still has subkeys cannot be removed alone: DeleteSubKey returns
    // ERROR_ACCESS_DENIED, while DeleteTree removes the whole branch.
    EXPECT_EQ(key_.DeleteSubKey(u"Tree"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key_.DeleteTree(u"Tree"), ERROR_SUCCESS);
    // deep is reused here only to check that Tree is gone.
    EXPECT_EQ(deep.OpenKey(HKEY_CURRENT_USER, u"Software\\Norvale Test\\Tree", KEY_READ),
              ERROR_FILE_NOT_FOUND);
    // A second DeleteTree finds no tree.
    EXPECT_EQ(key_.DeleteTree(u"Tree"), ERROR_FILE_NOT_FOUND);
}

// The view a key was opened in is the view its tree is deleted in.
TEST_F(RegistryKeyTest, DeletesInTheViewTheKeyWasOpenedIn) {
    struct Case {
        WindowsRelease release;
        REGSAM view;
        const char16_t* deleted;
        const char16_t* kept;
    };
    // In a 32-bit process on a 64-bit image, KEY_WOW64_64KEY reaches SOFTWARE\Norvale itself,
    // while no view flag is redirected to the Wow6432Node copy; in each case the other copy must
    // survive.
    const Case cases[] = {
        {WindowsRelease::Win7, KEY_WOW64_64KEY, u"SOFTWARE\\Norvale\\Tree",
         u"SOFTWARE\\Wow6432Node\\Norvale\\Tree"},
        {WindowsRelease::Win7, 0, u"SOFTWARE\\Wow6432Node\\Norvale\\Tree",
         u"SOFTWARE\\Norvale\\Tree"},
    };
    for (const Case& c : cases) {
        UseImage(c.release, Architecture::X64);
        // The values are written as a 64-bit process, so both paths are taken literally, without
        // redirection.
        SetProcessIs32Bit(false);
        for (const char16_t* path : {c.deleted, c.kept}) {
            ASSERT_EQ(RegWriteDword(HKEY_LOCAL_MACHINE, std::u16string(path) + u"\\Leaf", u"v", 1),
                      ERROR_SUCCESS);
        }
        // The open and the delete run as a 32-bit process, where the view flag decides which copy
        // is reached.
        SetProcessIs32Bit(true);
        RegistryKey parent;
        ASSERT_EQ(
            parent.OpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Norvale", KEY_READ | KEY_WRITE | c.view),
            ERROR_SUCCESS);
        EXPECT_EQ(parent.DeleteTree(u"Tree"), ERROR_SUCCESS);
        // Back to 64-bit, so the literal paths are read again.
        SetProcessIs32Bit(false);
        DWORD v = 0;
        EXPECT_EQ(RegReadDword(HKEY_LOCAL_MACHINE, std::u16string(c.deleted) + u"\\Leaf", u"v", &v),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegReadDword(HKEY_LOCAL_MACHINE, std::u16string(c.kept) + u"\\Leaf", u"v", &v),
                  ERROR_SUCCESS);
    }
}

TEST_F(RegistryKeyTest, ThirtyTwoBitXpDeletesWithoutTheExtendedCall) {
    // On a 32-bit XP image, DeleteTree must still remove Tree together with its Leaf.
    UseImage(WindowsRelease::XP, Architecture::X86);
    RegistryKey parent;
    ASSERT_EQ(
        parent.CreateKey(HKEY_CURRENT_USER, u"Software\\Norvale\\Tree\\Leaf", KEY_READ | KEY_WRITE),
        ERROR_SUCCESS);
    // This open replaces the handle that CreateKey left on Leaf with one on the parent.
    ASSERT_EQ(parent.OpenKey(HKEY_CURRENT_USER, u"Software\\Norvale", KEY_READ | KEY_WRITE),
              ERROR_SUCCESS);
    EXPECT_EQ(parent.DeleteTree(u"Tree"), ERROR_SUCCESS);
    // DeleteSubKey finding nothing confirms that Tree is gone.
    EXPECT_EQ(parent.DeleteSubKey(u"Tree"), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace Quarvel::System::Testing
