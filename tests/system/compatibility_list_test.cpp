// The compatibility-view list: its binary layout, the membership test, and lists of any size.
#include <string>
#include <vector>

#include "platform/registry_api.h"
#include "system/compatibility_list.h"
#include "system_fixture.h"

namespace Quarvel::System::Testing {
namespace {

using namespace Platform;
using namespace Browser::IE;

// The same path is used under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
const std::u16string kListKey =
    u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation\\ClearableListData";

// Reads a little-endian 32-bit value. The top byte is widened to DWORD before the 24-bit shift, so
// a byte of 128 or more does not shift into an int's sign bit.
DWORD At(const std::vector<BYTE>& data, std::size_t offset) {
    return static_cast<DWORD>(data[offset] | data[offset + 1] << 8 | data[offset + 2] << 16 |
                              static_cast<DWORD>(data[offset + 3]) << 24);
}

// A list as Internet Explorer writes it, built here from the layout.
std::vector<BYTE> ListOf(const std::vector<std::u16string>& domains) {
    // Six header dwords come first: 0x1F41 (8001), a fixed marker, the entry count, a size field,
    // 1 and the count again. Each entry follows as four dwords, a 16-bit length in characters and
    // the UTF-16LE text, 18 + 2n bytes in all.
    std::vector<BYTE> data;
    const auto dword = [&](DWORD v) {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    // The size field counts the bytes from its own offset, 12, to the end. One 12-character domain
    // gives 12 + 18 + 24 = 54, against 66 bytes in total.
    DWORD size = 12;
    for (const auto& d : domains) size += 18 + 2 * static_cast<DWORD>(d.size());
    for (DWORD v : {0x1F41u, 0xBAAD0853u, static_cast<DWORD>(domains.size()), size, 1u,
                    static_cast<DWORD>(domains.size())}) {
        dword(v);
    }
    for (const auto& d : domains) {
        // These field values differ from the ones the add writes in the first test, so the lists
        // read in these tests carry values the code did not produce itself.
        for (DWORD v : {12u, 0x5555u, 0x01D00000u, 1u}) dword(v);
        data.push_back(static_cast<BYTE>(d.size()));
        data.push_back(static_cast<BYTE>(d.size() >> 8));
        for (char16_t c : d) {
            data.push_back(static_cast<BYTE>(c));
            data.push_back(static_cast<BYTE>(c >> 8));
        }
    }
    return data;
}

class CompatibilityListTest : public SystemTest {
  protected:
    // Writes UserFilter with any type and bytes under either root, so tests can plant foreign,
    // malformed or machine-wide lists.
    static void Store(HKEY root, DWORD type, const std::vector<BYTE>& data) {
        UniqueHKey key;
        ASSERT_EQ(RegCreateKeyExW(root, kListKey, 0, KEY_WRITE, key.Put(), nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key.Get(), u"UserFilter", type, data.data(),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
    static std::vector<BYTE> Stored() {
        UniqueHKey key;
        // A 1 MiB buffer is enough for the 2000-entry list. The query overwrites size with the
        // real byte count, which the resize then keeps.
        std::vector<BYTE> data(1 << 20);
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kListKey, 0, KEY_READ, key.Put()),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExW(key.Get(), u"UserFilter", &type, data.data(), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, REG_BINARY);
        data.resize(size);
        return data;
    }
};

TEST_F(CompatibilityListTest, TheFirstDomainMakesAListOfExactlyOneEntry) {
    const std::u16string domain = u"bank.example";  // 12 characters
    ASSERT_FALSE(IsInCompatibilityList(domain));
    ASSERT_TRUE(AddToCompatibilityList(domain));

    const std::vector<BYTE> data = Stored();
    // 66 bytes = 24 header + 16 entry fields + 2 length + 24 bytes of text.
    ASSERT_EQ(data.size(), 66u);
    EXPECT_EQ(At(data, 0), 8001u);
    EXPECT_EQ(At(data, 4), 0xBAAD0853u);
    EXPECT_EQ(At(data, 8), 1u);
    EXPECT_EQ(At(data, 12), 54u);
    EXPECT_EQ(At(data, 16), 1u);
    EXPECT_EQ(At(data, 20), 1u);
    EXPECT_EQ(At(data, 24), 12u);
    EXPECT_EQ(At(data, 28), 0u);
    EXPECT_EQ(At(data, 32), 0x01CE1A48u);
    EXPECT_EQ(At(data, 36), 1u);
    EXPECT_EQ(data[40] | data[41] << 8, 12);
    std::u16string text;
    for (std::size_t i = 42; i < 66; i += 2)
        text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    EXPECT_EQ(text, domain);
    EXPECT_TRUE(IsInCompatibilityList(domain));
}

TEST_F(CompatibilityListTest, AnEntryMatchesDomainsThatBeginWithIt) {
    Store(HKEY_CURRENT_USER, REG_BINARY, ListOf({u"other.example", u"bank.example"}));
    struct Case {
        const char16_t* domain;
        bool present;
    };
    const Case cases[] = {
        {u"bank.example", true},      {u"BANK.example.org", true}, {u"bank", false},
        {u"www.bank.example", false}, {u"Other.Example", true},    {u"third.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInCompatibilityList(c.domain), c.present) << Utf16ToUtf8(c.domain);
    }
    // Present already: the list is left as it is.
    const std::vector<BYTE> before = Stored();
    // A domain already covered reports success and leaves the stored bytes untouched.
    EXPECT_TRUE(AddToCompatibilityList(u"BANK.example.org"));
    EXPECT_EQ(Stored(), before);
}

TEST_F(CompatibilityListTest, TheMachineListCountsWhenTheUserHasNone) {
    // With no user value stored, the machine-wide list is read instead.
    Store(HKEY_LOCAL_MACHINE, REG_BINARY, ListOf({u"machine.example"}));
    EXPECT_TRUE(IsInCompatibilityList(u"machine.example"));
    EXPECT_FALSE(IsInCompatibilityList(u"bank.example"));
}

TEST_F(CompatibilityListTest, AListLargerThan64KiBIsReadWholeAndAppendedTo) {
    std::vector<std::u16string> domains;
    // Each domain such as site10000.example has 17 characters, so an entry takes 18 + 34 = 52
    // bytes. 2000 entries come to 104,000 bytes plus the header, past 65,536.
    for (int i = 0; i < 2000; ++i)
        domains.push_back(u"site" + Utf8ToUtf16(std::to_string(10000 + i)) + u".example");
    const std::vector<BYTE> list = ListOf(domains);
    ASSERT_GT(list.size(), 0x10000u);
    Store(HKEY_CURRENT_USER, REG_BINARY, list);

    EXPECT_TRUE(IsInCompatibilityList(domains.back())) << "an entry past 64 KiB";
    ASSERT_TRUE(AddToCompatibilityList(u"bank.example"));

    const std::vector<BYTE> data = Stored();
    // The new 12-character entry adds 18 + 24 = 42 bytes at the end.
    ASSERT_EQ(data.size(), list.size() + 18 + 24);
    // The comparison starts at 24 to skip the header, whose count and size fields change.
    EXPECT_TRUE(std::equal(list.begin() + 24, list.end(), data.begin() + 24)) << "entries kept";
    EXPECT_EQ(At(data, 8), 2001u);
    EXPECT_EQ(At(data, 20), 2001u);
    EXPECT_EQ(At(data, 12), At(list, 12) + 42);
    EXPECT_TRUE(IsInCompatibilityList(u"bank.example"));
    EXPECT_TRUE(IsInCompatibilityList(domains.front()));
}

TEST_F(CompatibilityListTest, AValueThatIsNoListIsReplacedByANewOne) {
    std::vector<BYTE> cut = ListOf({u"a.example", u"b.example"});
    // Dropping three bytes leaves the last entry shorter than its length field says.
    cut.resize(cut.size() - 3);  // the last entry runs past the end
    std::vector<BYTE> trailing = ListOf({u"a.example"});
    // One byte past the last entry is enough for the value to be rejected as a list.
    trailing.push_back(0);  // bytes the count does not cover
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
    };
    const Case cases[] = {
        {"text", REG_SZ, {'a', 0, 0, 0}},
        {"short header", REG_BINARY, {1, 2, 3}},
        {"entry cut short", REG_BINARY, cut},
        {"bytes behind the entries", REG_BINARY, trailing},
    };
    // Each bad value ends as a fresh one-entry list of 66 bytes holding only the new domain,
    // instead of being appended to.
    for (const Case& c : cases) {
        Store(HKEY_CURRENT_USER, c.type, c.data);
        ASSERT_TRUE(AddToCompatibilityList(u"bank.example")) << c.what;
        const std::vector<BYTE> data = Stored();
        EXPECT_EQ(data.size(), 66u) << c.what;
        EXPECT_EQ(At(data, 8), 1u) << c.what;
        EXPECT_TRUE(IsInCompatibilityList(u"bank.example")) << c.what;
    }
}

}  // namespace
}  // namespace Quarvel::System::Testing
