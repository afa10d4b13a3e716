// The interface of every kind of check-and-fix entry. Kinds that judge the PC as a whole do
// it in BeginCheck and BeginFix; kinds that prepare or commit shared state use BeginCheck and
// EndFix. Check and Fix receive nothing but the entry.
#pragma once

#include "assistant/engine/check_status.h"
#include "assistant/item_configuration.h"

namespace Quarvel::Assistant {

class ICheckFix {
  public:
    virtual ~ICheckFix() = default;
    virtual CheckStatus BeginCheck() { return CheckStatus::Ok; }
    virtual CheckStatus Check(Model::ConfigEntry& entry) = 0;
    virtual CheckStatus EndCheck() { return CheckStatus::Ok; }
    virtual CheckStatus BeginFix() { return CheckStatus::Ok; }
    virtual CheckStatus Fix(Model::ConfigEntry& entry) = 0;
    virtual CheckStatus EndFix() { return CheckStatus::Ok; }
};

}  // namespace Quarvel::Assistant
