// The attributes of a configuration element: names lower-cased on insertion, empty values
// never stored, so an attribute written empty reads the same as an absent one.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace Quarvel::Model {

class AttributeMap {
  public:
    using Map = std::map<std::string, std::string, std::less<>>;

    // Lower-cases the name (ASCII letters); does nothing when value is empty. A later value
    // for the same lower-cased name replaces the earlier one.
    void Insert(std::string_view name, std::string_view value);
    // By exact name; the empty text when absent.
    const std::string& Get(std::string_view name) const;

    bool Empty() const { return values_.empty(); }
    std::size_t Size() const { return values_.size(); }
    void Clear() { values_.clear(); }
    Map::const_iterator begin() const { return values_.begin(); }
    Map::const_iterator end() const { return values_.end(); }

  private:
    Map values_;
};

}  // namespace Quarvel::Model
