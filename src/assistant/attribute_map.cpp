/*
 * Keeps configuration attributes in a sorted map whose std::less<> comparator lets Get look up a
 * string_view without building a string.
 */
#include "assistant/attribute_map.h"

#include "common/text_convert.h"

namespace Quarvel::Model {

void AttributeMap::Insert(std::string_view name, std::string_view value) {
    if (value.empty()) return;
    values_.insert_or_assign(AsciiLower(name), std::string(value));
}

const std::string& AttributeMap::Get(std::string_view name) const {
    // A static empty string, so the returned reference stays valid after the call.
    static const std::string kAbsent;
    const auto it = values_.find(name);
    return it == values_.end() ? kAbsent : it->second;
}

}  // namespace Quarvel::Model
