#include "assistant/engine/network_kinds.h"

namespace Quarvel::Assistant {

CheckStatus CheckFixHost::BeginCheck() {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixHost::Check(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixHost::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixHost::EndFix() {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixDns::Check(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixDns::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixUrl::Check(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

CheckStatus CheckFixUrl::Fix(Model::ConfigEntry&) {
    return CheckStatus::NotSupported;
}

}  // namespace Quarvel::Assistant
