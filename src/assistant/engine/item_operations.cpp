/*
 * Installs an item in two stages. Each installer entry is run through the install kind. Then each
 * detect entry is checked alone and fixed when it fails, until the first fix fails. Controls that
 * a browser disabled get their own clsid run before a reinstall is tried. The application-info
 * item serves as the update: its check tells whether an update is needed, and installing it
 * performs the update.
 */
#include "assistant/engine/item_operations.h"

#include <span>

#include "assistant/configuration_access.h"
#include "assistant/engine/check_fix_factory.h"
#include "assistant/engine/engine_runs.h"
#include "assistant/engine/progress_attributes.h"
#include "common/text_convert.h"

namespace Quarvel::Assistant {

CheckStatus InstallItem(Model::ConfigItem& item, Network::DownloadProgressProc progress,
                        std::int32_t context) {
    if (!item.installer.empty()) {
        ICheckFix* install = GetCheckFix("install");
        for (Model::ConfigEntry& entry : item.installer) {
            // Entries whose check is not Ok are skipped. The result of the install's Fix is not
            // used; only the detect entries decide the outcome.
            if (install->Check(entry) != CheckStatus::Ok) continue;
            // The progress target is stored in the entry before Fix, which reads it back from
            // there.
            WriteProgressAttributes(entry, progress, context);
            install->Fix(entry);
        }
    }
    for (Model::ConfigEntry& entry : item.detect) {
        const std::string& dtype = entry.attributes.Get("dtype");
        ICheckFix* kind = GetCheckFix(dtype);
        // A detect entry naming no kind is passed over here, whereas CheckItem stops with
        // KindMissing.
        if (!kind) continue;
        const std::span<Model::ConfigEntry> run(&entry, 1);
        CheckStatus status = RunCheck(*kind, run, true);
        if (status == CheckStatus::Ok) continue;
        // Only file entries receive the progress target.
        if (dtype == "file") WriteProgressAttributes(entry, progress, context);
        status = RunFix(*kind, run);
        // The first failing fix ends the install, and later detect entries are neither checked nor
        // fixed.
        if (status != CheckStatus::Ok) return status;
    }
    return CheckStatus::Ok;
}

void ReenableControls(Model::ConfigItem& item) {
    // The group holds copies with only the text taken over, so the statuses from this run stay in
    // the copies.
    Model::ConfigGroup controls;
    controls.type = "clsid";
    for (const Model::ConfigEntry& entry : item.detect) {
        if (entry.attributes.Get("dtype") != "clsid") continue;
        Model::ConfigEntry control;
        control.text = entry.text;
        controls.entries.push_back(std::move(control));
    }
    // Without stop, every control gets a status of its own.
    CheckGroup(controls, false);
    for (const Model::ConfigEntry& control : controls.entries) {
        if (StatusOf(control) == CheckStatus::Disabled) {
            // One FixGroup repairs every control that is not Ok, not only the disabled ones.
            FixGroup(controls);
            break;
        }
    }
    // If a control is still disabled after the repair, the whole item is installed again.
    if (CheckItemOnThisSystem(item) == CheckStatus::Disabled) InstallItem(item, nullptr, 0);
}

bool IsUpdateAvailable(bool* mandatory) {
    Model::ConfigItem& appinfo = GetAppInfo();
    // Any result other than Ok, Outdated included, means an update is needed.
    const bool needed = CheckItem(appinfo, true) != CheckStatus::Ok;
    if (mandatory) {
        const std::string imperative = AsciiLower(appinfo.attributes.Get("imperative"));
        *mandatory = imperative == "true" || imperative == "1";
    }
    return needed;
}

bool InstallUpdate(Network::DownloadProgressProc progress, std::int32_t context) {
    // True only when every detect entry of the application-info item checks or fixes Ok.
    return InstallItem(GetAppInfo(), progress, context) == CheckStatus::Ok;
}

}  // namespace Quarvel::Assistant
