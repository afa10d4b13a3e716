/*
 * Serves WMI queries against the Security Center store. CreateWbemLocator checks that a machine is
 * open, ConnectServer checks the namespace, and ExecQuery parses a single WQL shape and snapshots
 * the class's instances. The enumerator then hands out those instances as objects. Each step gives
 * the next to its caller through unique_ptr, and every output pointer is reset before its checks,
 * so it is null on failure. A process-wide atomic flag lets CoInitializeSecurity succeed only
 * once.
 */
#include "platform/wmi_service.h"

#include <atomic>

#include "common/text_convert.h"
#include "platform/machine_image.h"

namespace Quarvel::Platform {

namespace {

// Shared by all threads; exchange makes exactly one caller see false.
std::atomic<bool> g_securityInitialized{false};

// Only space, tab, carriage return and line feed separate words; other white space counts as part
// of a word.
bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Takes the next word (up to white space) from text.
std::u16string_view NextWord(std::u16string_view& text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    const std::u16string_view word = text.substr(0, end);
    // The view is advanced past the word, so repeated calls walk the query. Once the text is used
    // up, the word is empty.
    text.remove_prefix(end);
    return word;
}

// The class named by "SELECT * FROM <class>", or empty when the query has another shape.
std::u16string_view SelectAllClass(std::u16string_view query) {
    // Keywords compare without case, but "*" must match exactly. For example, "select  *  from
    // AntiVirusProduct" yields AntiVirusProduct, while "SELECT * FROM A WHERE x" is rejected
    // because a fifth word remains.
    if (!EqualsNoCase(NextWord(query), u"SELECT") || NextWord(query) != u"*" ||
        !EqualsNoCase(NextWord(query), u"FROM")) {
        return {};
    }
    // A query that ends right after FROM gives an empty class name, which the caller reports as an
    // invalid query.
    const std::u16string_view className = NextWord(query);
    if (!NextWord(query).empty()) return {};
    return className;
}

}  // namespace

HRESULT CoInitializeSecurity() {
    // exchange reads and sets the flag in one step, so two racing callers cannot both get S_OK.
    return g_securityInitialized.exchange(true) ? RPC_E_TOO_LATE : S_OK;
}

// Returns a copy of the first property whose name matches; a null value only tests that the
// property exists.
HRESULT WbemClassObject::Get(std::u16string_view name, WmiValue* value) const {
    for (const WmiProperty& property : properties_) {
        if (EqualsNoCase(property.name, name)) {
            if (value) *value = property.value;
            return S_OK;
        }
    }
    return WBEM_E_NOT_FOUND;
}

// The time-out is ignored. Properties are moved out of the stored instances, so each instance is
// handed out once. For example, three instances read with count 2 give S_OK with 2, then
// WBEM_S_FALSE with 1, then WBEM_S_FALSE with 0.
HRESULT WbemEnumerator::Next(LONG, DWORD count,
                             std::vector<std::unique_ptr<WbemClassObject>>* objects,
                             DWORD* returned) {
    if (objects == nullptr || returned == nullptr) return WBEM_E_INVALID_PARAMETER;
    // Earlier objects are dropped, so objects holds only this call's results.
    objects->clear();
    while (objects->size() < count && next_ < instances_.size()) {
        objects->push_back(
            std::make_unique<WbemClassObject>(std::move(instances_[next_++].properties)));
    }
    *returned = static_cast<DWORD>(objects->size());
    return *returned == count ? S_OK : WBEM_S_FALSE;
}

HRESULT WbemServices::ExecQuery(std::u16string_view language, std::u16string_view query, LONG,
                                std::unique_ptr<WbemEnumerator>* result) {
    if (result == nullptr) return WBEM_E_INVALID_PARAMETER;
    result->reset();
    // The checks run in order: language, query shape, class, then the store read, each with its
    // own error.
    if (!EqualsNoCase(language, u"WQL")) return WBEM_E_INVALID_QUERY_TYPE;
    const std::u16string_view className = SelectAllClass(query);
    if (className.empty()) return WBEM_E_INVALID_QUERY;
    if (!SecurityCenterHasClass(className)) return WBEM_E_INVALID_CLASS;
    // The instances are read now, so later changes to the store do not reach this enumerator.
    std::vector<WmiInstance> instances;
    if (ListSecurityCenterInstances(nameSpace_, className, &instances) != ERROR_SUCCESS) {
        return WBEM_E_FAILED;
    }
    *result = std::make_unique<WbemEnumerator>(std::move(instances));
    return S_OK;
}

// Flags are ignored; the namespace is stored for the query calls that follow.
HRESULT WbemLocator::ConnectServer(std::u16string_view nameSpace, LONG,
                                   std::unique_ptr<WbemServices>* services) {
    if (services == nullptr) return WBEM_E_INVALID_PARAMETER;
    services->reset();
    if (!SecurityCenterHasNamespace(nameSpace)) return WBEM_E_INVALID_NAMESPACE;
    *services = std::make_unique<WbemServices>(std::u16string(nameSpace));
    return S_OK;
}

HRESULT CreateWbemLocator(std::unique_ptr<WbemLocator>* locator) {
    if (locator == nullptr) return E_POINTER;
    locator->reset();
    // A null TryCurrentMachine means no machine image is open, which is reported as an
    // unregistered class.
    if (TryCurrentMachine() == nullptr) return REGDB_E_CLASSNOTREG;
    *locator = std::make_unique<WbemLocator>();
    return S_OK;
}

}  // namespace Quarvel::Platform
