// The program's side of the checks by name: its network state, and the "connection" check
// that probes the bank's servers, keeps that state, restarts the program when the public site
// has become reachable since start-up, and shows or hides the page's update offer.
#pragma once

#include "assistant/engine/evaluate_check.h"

namespace Quarvel {

class ProgramNetworkContext : public Assistant::NetworkContext {
  public:
    std::int32_t NetworkState() override;
    bool CheckConnection() override;
};

}  // namespace Quarvel
