/*
 * Exercises the registry calls against the current image. It covers name case rules, the bytes
 * stored for each value type, buffer sizing, enumeration order and counts, deleting keys and
 * trees, stale and closed handles, access masks, the typed read and write helpers, and two forked
 * processes writing at once. RegistryTest adds Create, which opens or creates a key into a
 * UniqueHKey, and Query, which reads a value with the usual two calls. Each test gets a fresh
 * image from MachineTest, so keys written in one test never show up in another.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "common/text_convert.h"
#include "machine_fixture.h"
#include "platform/registry_api.h"
#include "platform/registry_data.h"

namespace Quarvel::Platform::Testing {
namespace {

using Bytes = std::vector<BYTE>;

class RegistryTest : public MachineTest {
  protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; the default
    // mask KEY_ALL_ACCESS allows writes through the key.
    UniqueHKey Create(HKEY root, std::u16string_view path, REGSAM sam = KEY_ALL_ACCESS) {
        UniqueHKey key;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, sam, key.Put(), nullptr), ERROR_SUCCESS);
        return key;
    }

    // The first call passes null data so only size is filled in; the second reads into a buffer of
    // exactly that size.
    static Bytes Query(HKEY key, std::u16string_view name, DWORD* type = nullptr) {
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(key, name, type, nullptr, &size), ERROR_SUCCESS);
        Bytes data(size);
        EXPECT_EQ(RegQueryValueExW(key, name, type, data.data(), &size), ERROR_SUCCESS);
        return data;
    }
};

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCaseAndKeepTheFirstSpelling) {
    auto key = Create(HKEY_CURRENT_USER, u"Software\\Quarvel\\MixedCase");
    const Bytes one = EncodeRegDword(1);
    ASSERT_EQ(RegSetValueExW(key.Get(), u"ValueName", REG_DWORD, one.data(), 4), ERROR_SUCCESS);
    const Bytes two = EncodeRegDword(2);
    // A second spelling writes over the same value, a third spelling reads 2 back, and enumeration
    // still shows the first spelling for the value and for the key.
    ASSERT_EQ(RegSetValueExW(key.Get(), u"VALUENAME", REG_DWORD, two.data(), 4), ERROR_SUCCESS);

    UniqueHKey again;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\quarvel\\MIXEDCASE", 0, KEY_READ, again.Put()),
        ERROR_SUCCESS);
    EXPECT_EQ(Query(again.Get(), u"valuename"), two);

    std::u16string name;
    DWORD type = 0;
    Bytes data;
    ASSERT_EQ(RegEnumValueW(again.Get(), 0, &name, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(name, u"ValueName");
    UniqueHKey parent;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\QUARVEL", 0, KEY_READ, parent.Put()),
              ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKeyExW(parent.Get(), 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, u"MixedCase");
}

// written is what the caller passes to RegSetValueExW, and expected is the exact byte sequence a
// query must return.
struct StoredCase {
    const char* label;
    DWORD type;
    Bytes written;
    Bytes expected;
};

TEST_F(RegistryTest, EachTypeKeepsTheBytesWindowsStores) {
    // Strings are stored as UTF-16LE with a terminating null, so ab is a,0,b,0,0,0 (six bytes).
    // REG_MULTI_SZ ends each string with a null and adds one more, giving ten bytes for a and b.
    // Numbers are little-endian, so 0x12345678 is stored as 78 56 34 12.
    const std::vector<StoredCase> cases = {
        {"REG_SZ", REG_SZ, EncodeRegString(u"ab"), {'a', 0, 'b', 0, 0, 0}},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, EncodeRegString(u"%A%"), {'%', 0, 'A', 0, '%', 0, 0, 0}},
        {"REG_MULTI_SZ",
         REG_MULTI_SZ,
         EncodeRegMultiString({u"a", u"b"}),
         {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {"REG_DWORD", REG_DWORD, EncodeRegDword(0x12345678), {0x78, 0x56, 0x34, 0x12}},
        {"REG_QWORD", REG_QWORD, EncodeRegQword(0x0102030405060708ull), {8, 7, 6, 5, 4, 3, 2, 1}},
        {"REG_BINARY", REG_BINARY, {0x00, 0xFF, 0x10}, {0x00, 0xFF, 0x10}},
        {"REG_BINARY empty", REG_BINARY, {}, {}},
    };
    auto key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quarvel\\Types");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The same value v is written over on every case, so its type changes with each write.
        ASSERT_EQ(RegSetValueExW(key.Get(), u"v", c.type, c.written.data(),
                                 static_cast<DWORD>(c.written.size())),
                  ERROR_SUCCESS);
        DWORD type = 0;
        EXPECT_EQ(Query(key.Get(), u"v", &type), c.expected);
        EXPECT_EQ(type, c.type);
    }
}

// hello is five UTF-16 characters plus a null, 12 bytes. With room for 4 bytes the call gives
// ERROR_MORE_DATA, sets size to 12 and still reports the type; with 12 bytes, buffer[8] is the low
// byte of the fifth character.
TEST_F(RegistryTest, TooSmallBufferReportsMoreDataWithTheNeededSize) {
    auto key = Create(HKEY_CURRENT_USER, u"Software\\Quarvel");
    ASSERT_EQ(RegWriteString(HKEY_CURRENT_USER, u"Software\\Quarvel", u"Text", u"hello"),
              ERROR_SUCCESS);
    BYTE buffer[12] = {};
    DWORD size = 4;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Text", &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(buffer[0], 0) << "nothing is written into a buffer that is too small";
    size = 12;
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Text", &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(buffer[8], 'o');
    // size is still 12 from the previous call, so only the missing name causes this result.
    EXPECT_EQ(RegQueryValueExW(key.Get(), u"Missing", &type, buffer, &size), ERROR_FILE_NOT_FOUND);
}

// Sub-keys and values created as beta, Alpha, gamma come back as Alpha, beta, gamma, so the order
// ignores case. The third out-parameter gives the longest sub-key name: 5 characters for Alpha or
// gamma, without a terminator.
TEST_F(RegistryTest, EnumerationListsNamesInOrderThenNoMoreItems) {
    auto key = Create(HKEY_CURRENT_USER, u"Software\\Enum");
    for (auto name : {u"beta", u"Alpha", u"gamma"}) {
        Create(key.Get(), name);
        // A REG_BINARY value with null data and size 0 is accepted and counts as a value.
        ASSERT_EQ(RegSetValueExW(key.Get(), name, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    }
    std::vector<std::u16string> keys, values;
    std::u16string name;
    DWORD i = 0;
    for (; RegEnumKeyExW(key.Get(), i, &name) == ERROR_SUCCESS; ++i) keys.push_back(name);
    // The loop stops at the first failure; this checks that the failure was ERROR_NO_MORE_ITEMS at
    // index 3 and not some other error.
    EXPECT_EQ(RegEnumKeyExW(key.Get(), i, &name), ERROR_NO_MORE_ITEMS);
    for (i = 0; RegEnumValueW(key.Get(), i, &name, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
        values.push_back(name);
    }
    const std::vector<std::u16string> expected = {u"Alpha", u"beta", u"gamma"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(values, expected);
    DWORD subKeys = 0, valueCount = 0, longest = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.Get(), &subKeys, &longest, &valueCount, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(valueCount, 3u);
    EXPECT_EQ(longest, 5u);
}

// A plain delete of a key that has sub-keys is refused with ERROR_ACCESS_DENIED and leaves the
// children. RegDeleteTreeW removes the whole tree, a second tree delete reports not found, and an
// empty sub-key path, which names the root itself, is refused.
TEST_F(RegistryTest, DeletingAKeyWithSubKeysIsRefusedButATreeGoes) {
    Create(HKEY_CURRENT_USER, u"Software\\Tree\\Child\\Grandchild");
    EXPECT_EQ(RegDeleteKeyExW(HKEY_CURRENT_USER, u"Software\\Tree", 0, 0), ERROR_ACCESS_DENIED);
    UniqueHKey still;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tree\\Child", 0, KEY_READ, still.Put()),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Tree"), ERROR_SUCCESS);
    UniqueHKey gone;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tree", 0, KEY_READ, gone.Put()),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Tree"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyExW(HKEY_CURRENT_USER, u"", 0, 0), ERROR_ACCESS_DENIED);
}

// A handle that stays open after its key is deleted fails writes and opens with ERROR_KEY_DELETED.
// Closing a handle twice, or closing null, gives ERROR_INVALID_HANDLE, while closing a predefined
// root succeeds.
TEST_F(RegistryTest, HandlesOfDeletedKeysAndClosedHandlesFail) {
    auto key = Create(HKEY_CURRENT_USER, u"Software\\Doomed");
    ASSERT_EQ(RegDeleteKeyExW(HKEY_CURRENT_USER, u"Software\\Doomed", 0, 0), ERROR_SUCCESS);
    const Bytes one = EncodeRegDword(1);
    EXPECT_EQ(RegSetValueExW(key.Get(), u"v", REG_DWORD, one.data(), 4), ERROR_KEY_DELETED);
    UniqueHKey child;
    EXPECT_EQ(RegOpenKeyExW(key.Get(), u"x", 0, KEY_READ, child.Put()), ERROR_KEY_DELETED);

    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &raw), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(raw), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

// A KEY_READ handle cannot set values, and a sub-key path with a leading backslash is rejected as
// a bad path name.
TEST_F(RegistryTest, AccessRightsOfTheHandleAreEnforced) {
    Create(HKEY_CURRENT_USER, u"Software\\ReadOnly");
    UniqueHKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ReadOnly", 0, KEY_READ, key.Put()),
              ERROR_SUCCESS);
    const Bytes one = EncodeRegDword(1);
    EXPECT_EQ(RegSetValueExW(key.Get(), u"v", REG_DWORD, one.data(), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, key.Put()),
              ERROR_BAD_PATHNAME);
}

// RegReadString accepts REG_EXPAND_SZ and returns it unexpanded, and either helper gives
// ERROR_INVALID_DATA on the other type. ParseRootKey takes short or long root names in any case
// and gives nullptr for unknown ones.
TEST_F(RegistryTest, TypedHelpersCheckTheType) {
    ASSERT_EQ(RegWriteDword(HKEY_CURRENT_USER, u"Software\\Typed", u"Number", 7), ERROR_SUCCESS);
    ASSERT_EQ(
        RegWriteString(HKEY_CURRENT_USER, u"Software\\Typed", u"Path", u"%TEMP%\\x", REG_EXPAND_SZ),
        ERROR_SUCCESS);
    std::u16string text;
    DWORD number = 0;
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, u"Software\\Typed", u"Path", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"%TEMP%\\x");
    EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, u"Software\\Typed", u"Number", &number),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, u"Software\\Typed", u"Number", &text),
              ERROR_INVALID_DATA);
    EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, u"Software\\Typed", u"Path", &number),
              ERROR_INVALID_DATA);
    EXPECT_EQ(ParseRootKey(u"hklm"), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(ParseRootKey(u"HKEY_CURRENT_USER"), HKEY_CURRENT_USER);
    EXPECT_EQ(ParseRootKey(u"HKXX"), nullptr);
}

// Two processes writing at the same moment: every value of both must be there afterwards.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    // Names run from w0_0 to w1_499 without overlap, so 2 x 500 = 1000 values must exist at the
    // end.
    constexpr int kValues = 500;
    ResetCurrentMachine();  // no connection may cross the fork
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        // Each child writes its share and leaves through _exit, which skips atexit handlers and
        // static destructors, so the fixture's TearDown and temp-folder removal run only in the
        // parent.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                const std::u16string name =
                    Utf8ToUtf16("w" + std::to_string(writer) + "_" + std::to_string(i));
                // KEY_WOW64_64KEY sends the writes to the real key instead of the 32-bit view, the
                // same key the parent opens to count.
                if (RegWriteDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quarvel\\Concurrent", name,
                                  static_cast<DWORD>(i), KEY_WOW64_64KEY) != ERROR_SUCCESS) {
                    ++failures;
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Exit status 0 means every one of that child's writes returned ERROR_SUCCESS.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    UniqueHKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quarvel\\Concurrent", 0,
                            KEY_READ | KEY_WOW64_64KEY, key.Put()),
              ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, &values, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kValues);
}

}  // namespace
}  // namespace Quarvel::Platform::Testing
