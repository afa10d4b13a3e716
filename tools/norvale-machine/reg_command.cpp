// reg query, reg add and reg delete in reg.exe's syntax and output.
#include <iostream>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "common/text_convert.h"
#include "reg_options.h"
#include "reg_values.h"

namespace Quarvel::MachineTool {

using namespace Platform;

namespace {

// Printed, with exit code 0, when WantsHelp accepts the arguments; the add and delete texts below
// are used the same way.
constexpr const char* kQueryUsage =
    "usage: norvale-machine reg query KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64] [--json]\n"
    "Lists the values and sub-keys of KEY (HKLM\\..., HKCU\\..., HKCR, HKU, HKCC), one value\n"
    "(/v, or the default value with /ve), or everything below it (/s).\n";
constexpr const char* kAddUsage =
    "usage: norvale-machine reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "                               [/reg:32 | /reg:64]\n"
    "Creates KEY and sets a value. TYPE: REG_SZ (default), REG_EXPAND_SZ, REG_DWORD, REG_QWORD,\n"
    "REG_BINARY (hex digits), REG_MULTI_SZ (strings split at SEPARATOR, default \\0).\n"
    "/f overwrites an existing value without asking.\n";
constexpr const char* kDeleteUsage =
    "usage: norvale-machine reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]\n"
    "Deletes KEY with everything below it, one value (/v), the default value (/ve) or all\n"
    "values of KEY (/va). /f deletes without asking.\n";

// One enumerated value; an empty name stands for the key's default value.
struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    RegistryBytes data;
};

// The default value has an empty name and is shown as "(Default)" in text output and in the
// overwrite and delete prompts.
std::string ValueName(const std::u16string& name) {
    return name.empty() ? "(Default)" : Utf16ToUtf8(name);
}

void PrintValue(const Value& v) {
    std::cout << "    " << ValueName(v.name) << "    " << TypeName(v.type) << "    "
              << FormatData(v.type, v.data) << "\n";
}

// Strings become JSON strings, DWORD and QWORD become numbers, and multi-strings become arrays.
// Every other type falls back to FormatData's text. The name stays the raw name, so the default
// value has "" here rather than "(Default)".
nlohmann::ordered_json ValueJson(const Value& v) {
    nlohmann::ordered_json data;
    switch (v.type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            data = Utf16ToUtf8(DecodeRegString(v.data));
            break;
        case REG_DWORD:
        case REG_QWORD:
            data = DecodeRegInteger(v.data);
            break;
        case REG_MULTI_SZ:
            data = nlohmann::ordered_json::array();
            for (const auto& s : DecodeRegMultiString(v.data)) data.push_back(Utf16ToUtf8(s));
            break;
        default:
            data = FormatData(v.type, v.data);
            break;
    }
    return {{"name", Utf16ToUtf8(v.name)}, {"type", TypeName(v.type)}, {"data", data}};
}

// Enumerates indexes from 0 until RegEnumValueW returns anything but ERROR_SUCCESS, so any error
// ends the list early. One Value serves as the output buffer and is copied into the vector on each
// step.
std::vector<Value> ValuesOf(HKEY key) {
    std::vector<Value> values;
    Value v;
    for (DWORD i = 0; RegEnumValueW(key, i, &v.name, &v.type, &v.data) == ERROR_SUCCESS; ++i) {
        values.push_back(v);
    }
    return values;
}

// Same enumeration scheme as ValuesOf, with each sub-key name converted to UTF-8.
std::vector<std::string> SubKeysOf(HKEY key) {
    std::vector<std::string> names;
    std::u16string name;
    for (DWORD i = 0; RegEnumKeyExW(key, i, &name) == ERROR_SUCCESS; ++i) {
        names.push_back(Utf16ToUtf8(name));
    }
    return names;
}

// Collects what reg query prints, so that the plain and the JSON output say the same.
struct QueryBlock {
    std::string key;
    std::vector<Value> values;
    std::vector<std::string> subKeys;  // full names; listed only without /s
};

// Walk must run first: it fills blocks_, matches_ and unsetDefault_, and Matches, PrintText and
// PrintJson only read them. The options are held by reference, so they must outlive the Query.
class Query {
  public:
    Query(const RegOptions& options) : options_(options) {}

    // Collects the key (and with /s everything below it) as reg query shows it.
    void Walk(const KeyPath& path, HKEY key) {
        QueryBlock block{path.Display(), {}, {}};
        // Filtered means /v or /ve was given; only matching values are kept.
        const bool filtered = options_.valueName || options_.defaultValue;
        for (auto& v : ValuesOf(key)) {
            if (!filtered || Matches(v.name)) block.values.push_back(std::move(v));
        }
        if (options_.defaultValue && block.values.empty() && !options_.recurse) {
            // reg.exe shows an unset default value as such.
            block.values.push_back({u"", REG_SZ, {}});
            unsetDefault_ = true;
        }
        matches_ += block.values.size();
        // Sub-keys are enumerated before any recursion, from the same handle.
        const auto children = SubKeysOf(key);
        // Without /s, exactly one block is produced. Its sub-keys are listed with full names, but
        // only when no value filter is active.
        if (!options_.recurse) {
            if (!filtered) {
                for (const auto& child : children)
                    block.subKeys.push_back(path.Child(child).Display());
            }
            blocks_.push_back(std::move(block));
            return;
        }
        // With /s, a key gets a block if unfiltered or if it holds a match. For example, /s /v Foo
        // skips keys without Foo. Sub-keys are not listed here because each gets its own block.
        if (!filtered || !block.values.empty()) blocks_.push_back(std::move(block));
        for (const auto& child : children) {
            // A sub-key that cannot be opened is skipped without error. Recursion depth equals the
            // depth of the key tree.
            UniqueHKey sub;
            if (RegOpenKeyExW(key, Utf8ToUtf16(child), 0, KEY_READ | options_.view, sub.Put()) ==
                ERROR_SUCCESS) {
                Walk(path.Child(child), sub.Get());
            }
        }
    }

    std::size_t Matches() const { return matches_; }

    // Each block prints as a blank line, then the key, then four-space-indented values, then a
    // blank line and sub-keys if any. A final blank line closes the output.
    void PrintText() const {
        for (const auto& block : blocks_) {
            std::cout << "\n" << block.key << "\n";
            for (const auto& v : block.values) {
                if (unsetDefault_ && v.name.empty() && v.data.empty()) {
                    std::cout << "    (Default)    REG_SZ    (value not set)\n";
                } else {
                    PrintValue(v);
                }
            }
            if (!block.subKeys.empty()) std::cout << "\n";
            for (const auto& sub : block.subKeys) std::cout << sub << "\n";
        }
        std::cout << "\n";
        // The match summary appears only for a filtered recursive search.
        if (options_.recurse && (options_.valueName || options_.defaultValue)) {
            std::cout << "End of search: " << matches_ << " match(es) found.\n";
        }
    }

    void PrintJson() const {
        nlohmann::ordered_json keys = nlohmann::ordered_json::array();
        for (const auto& block : blocks_) {
            nlohmann::ordered_json values = nlohmann::ordered_json::array();
            for (const auto& v : block.values) {
                if (!(unsetDefault_ && v.name.empty() && v.data.empty())) {
                    values.push_back(ValueJson(v));
                }
            }
            keys.push_back({{"key", block.key}, {"values", values}, {"subkeys", block.subKeys}});
        }
        std::cout << nlohmann::ordered_json{{"keys", keys}}.dump(2) << "\n";
    }

  private:
    // Called only when filtered, so if /ve is absent, /v must be present and valueName holds a
    // value. Names compare without regard to case.
    bool Matches(const std::u16string& name) const {
        if (options_.defaultValue) return name.empty();
        return EqualsNoCase(name, Utf8ToUtf16(*options_.valueName));
    }

    const RegOptions& options_;
    std::vector<QueryBlock> blocks_;
    std::size_t matches_ = 0;
    bool unsetDefault_ = false;
};

// Passing null outputs only tests whether the value exists.
bool ValueExists(HKEY key, std::u16string_view name) {
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace

int RunRegQuery(const Args& args) {
    if (WantsHelp(args)) return std::cout << kQueryUsage, 0;
    RegOptions options;
    if (!ParseRegOptions(args, "QUERY", &options)) return 1;
    // /va has no meaning for query; exactly one key argument is required.
    if (options.positional.size() != 1 || options.allValues) return SyntaxError("QUERY");
    const auto path = ParseKeyPath(options.positional[0]);
    if (!path) return InvalidKeyName("QUERY");
    UniqueHKey key;
    // The view flag is 0 or the /reg:32 or /reg:64 WOW64 flag.
    if (const LONG rc = RegOpenKeyExW(path->root, Utf8ToUtf16(path->subKey), 0,
                                      KEY_READ | options.view, key.Put());
        rc != ERROR_SUCCESS) {
        return RegistryError(rc);
    }
    Query query(options);
    query.Walk(*path, key.Get());
    if (options.valueName && query.Matches() == 0) return RegistryError(ERROR_FILE_NOT_FOUND);
    if (options.json) {
        query.PrintJson();
    } else {
        query.PrintText();
    }
    return 0;
}

int RunRegAdd(const Args& args) {
    if (WantsHelp(args)) return std::cout << kAddUsage, 0;
    RegOptions options;
    if (!ParseRegOptions(args, "ADD", &options)) return 1;
    if (options.positional.size() != 1 || options.allValues) return SyntaxError("ADD");
    const auto path = ParseKeyPath(options.positional[0]);
    // A bare root is rejected; add needs a sub-key to create.
    if (!path || path->subKey.empty()) return InvalidKeyName("ADD");
    // Type and data are parsed before the key is created, so bad input leaves the registry
    // untouched. Missing /t means REG_SZ, and missing /d means empty data.
    const auto type = ParseTypeName(options.type.value_or("REG_SZ"));
    if (!type) return SyntaxError("ADD");
    const auto data = ParseData(*type, options.data.value_or(""), options.separator);
    if (!data) return SyntaxError("ADD");

    UniqueHKey key;
    // RegCreateKeyExW opens the key if it exists and creates it otherwise.
    if (const LONG rc = RegCreateKeyExW(path->root, Utf8ToUtf16(path->subKey), 0,
                                        KEY_ALL_ACCESS | options.view, key.Put(), nullptr);
        rc != ERROR_SUCCESS) {
        return RegistryError(rc);
    }
    // With neither /v nor /ve, only the key is created and success is reported.
    if (options.valueName || options.defaultValue) {
        const std::u16string name = Utf8ToUtf16(options.valueName.value_or(""));
        // The prompt appears only when the value exists and /f is absent. Answering no leaves the
        // key created but the value unchanged, and exits with 1.
        if (!options.force && ValueExists(key.Get(), name) &&
            !AskYesNo("Value " + ValueName(name) + " exists, overwrite(Yes/No)? ")) {
            std::cout << kCancelled << "\n";
            return 1;
        }
        if (const LONG rc = RegSetValueExW(key.Get(), name, *type, data->data(),
                                           static_cast<DWORD>(data->size()));
            rc != ERROR_SUCCESS) {
            return RegistryError(rc);
        }
    }
    std::cout << kSuccess << "\n";
    return 0;
}

int RunRegDelete(const Args& args) {
    if (WantsHelp(args)) return std::cout << kDeleteUsage, 0;
    RegOptions options;
    if (!ParseRegOptions(args, "DELETE", &options)) return 1;
    // Unlike query and add, delete accepts /va.
    if (options.positional.size() != 1) return SyntaxError("DELETE");
    const auto path = ParseKeyPath(options.positional[0]);
    if (!path || path->subKey.empty()) return InvalidKeyName("DELETE");

    UniqueHKey key;
    // The key is opened with full access even when the whole tree will be deleted, so a missing or
    // inaccessible key fails before any prompt.
    if (const LONG rc = RegOpenKeyExW(path->root, Utf8ToUtf16(path->subKey), 0,
                                      KEY_ALL_ACCESS | options.view, key.Put());
        rc != ERROR_SUCCESS) {
        return RegistryError(rc);
    }
    std::string question;
    if (options.valueName || options.defaultValue) {
        const std::u16string name = Utf8ToUtf16(options.valueName.value_or(""));
        // A missing value is reported before asking.
        if (!ValueExists(key.Get(), name)) return RegistryError(ERROR_FILE_NOT_FOUND);
        question = "Delete the registry value " + ValueName(name) + " (Yes/No)? ";
    } else if (options.allValues) {
        question = "Delete all values under the registry key " + path->Display() + " (Yes/No)? ";
    } else {
        question = "Permanently delete the registry key " + path->Display() + " (Yes/No)? ";
    }
    if (!options.force && !AskYesNo(question)) {
        std::cout << kCancelled << "\n";
        return 1;
    }
    LONG rc = ERROR_SUCCESS;
    if (options.valueName || options.defaultValue) {
        rc = RegDeleteValueW(key.Get(), Utf8ToUtf16(options.valueName.value_or("")));
    } else if (options.allValues) {
        // The value list is a snapshot taken before deleting, so removing values cannot shift the
        // indexes being enumerated. After the first failure, the remaining values are left in
        // place.
        for (const auto& v : ValuesOf(key.Get())) {
            if (rc == ERROR_SUCCESS) rc = RegDeleteValueW(key.Get(), v.name);
        }
    } else {
        // The handle is closed because DeleteKeyTree opens its own handle, then deletes the key
        // itself.
        key.Reset();
        rc = DeleteKeyTree(*path, options.view);
    }
    if (rc != ERROR_SUCCESS) return RegistryError(rc);
    std::cout << kSuccess << "\n";
    return 0;
}

}  // namespace Quarvel::MachineTool
