// Proxy auto-configuration scripts without a JavaScript engine: only a script whose
// FindProxyForURL returns one constant text can be evaluated honestly, and only that form is
// accepted. Its first entry decides: "DIRECT" or "PROXY host:port" (fallback entries after it
// are not used).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Quarvel::Network::detail {

struct PacDecision {
    bool direct = true;
    std::u16string proxy;  // "host:port" when not direct
};

// nullopt for any script of another form.
std::optional<PacDecision> EvaluateConstantPacScript(std::string_view script);

}  // namespace Quarvel::Network::detail
