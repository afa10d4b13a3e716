/*
 * Implements the network context that checks consult: its state lives in the shared application
 * state, so a fresh context sees what earlier checks stored. The public site gets 15 s and the
 * intranet server 1 s. The intranet server is probed only when the public probe returns 0, and
 * neither is probed without a connection.
 */
#include "app/connection_check.h"

#include "app/application_state.h"
#include "app/installation_settings.h"
#include "app/url_probe.h"
#include "system/network_diagnostics.h"
#include "ui/dialogs.h"

namespace Quarvel {

namespace {

constexpr std::uint32_t kPublicSiteTimeoutMs = 15000;
constexpr std::uint32_t kIntranetTimeoutMs = 1000;
constexpr int kInformationIcon = 1;

}  // namespace

std::int32_t ProgramNetworkContext::NetworkState() {
    return App().networkState;
}

bool ProgramNetworkContext::CheckConnection() {
    ApplicationState& app = App();
    if (System::Network::IsInternetConnected(nullptr)) {
        const InstallationSettings settings = ReadInstallationSettings();
        const std::int32_t publicSite = ProbeUrl(settings.publicSiteUrl, kPublicSiteTimeoutMs);
        // Only a result of exactly 1 restarts, while any nonzero result counts as public below.
        // RestartApplication only posts the quit, so the state update and the page call below
        // still run.
        if (publicSite == 1 && app.networkState != kNetworkPublic) {
            // The configuration was fetched without the public site: start again with it.
            UI::ShowMessage(u"网络已连接，程序需要重启", u"提示", u"Norvale银行网银助手",
                            kInformationIcon, nullptr);
            RestartApplication();
        }
        if (publicSite != 0) {
            app.networkState = kNetworkPublic;
        } else {
            app.networkState = ProbeUrl(settings.intranetConfigUrl, kIntranetTimeoutMs) != 0
                                   ? kNetworkIntranet
                                   : kNetworkNone;
        }
    } else {
        app.networkState = kNetworkNone;
    }
    if (UI::IBSDialog* dialog = app.openDialogWindow) {
        dialog->CallScript(app.networkState != kNetworkNone ? u"show_update" : u"hide_update",
                           nullptr, 0, nullptr);
    }
    return app.networkState == kNetworkPublic || app.networkState == kNetworkIntranet;
}

}  // namespace Quarvel
