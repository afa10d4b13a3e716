/*
 * Loads the item configuration from the public configuration URL and falls back to the intranet
 * URL only when the first load returns a negative result. It then pushes each item's name, type,
 * keyid and flag to the page with one script call per property. When both loads fail, an error box
 * is shown and the application is asked to end. The result is empty in every case.
 */
#include "app/config_retrieval.h"

#include <array>

#include "app/application_state.h"
#include "app/installation_settings.h"
#include "assistant/configuration_access.h"
#include "assistant/configuration_loader.h"
#include "common/text_convert.h"
#include "ui/dialogs.h"

namespace Quarvel {

namespace {

constexpr int kErrorIcon = 5;
constexpr int kTitleStringId = 102;

void SendItemInfo(UI::IBSDialog* dialog, std::uint32_t index, const Model::ConfigItem& item) {
    static constexpr std::array<const char*, 4> kProperties = {"name", "type", "keyid", "flag"};
    for (const char* property : kProperties) {
        // Invocation order: element 0 is the function's last parameter.
        const UI::Variant args[] = {
            UI::Variant::Bstr(Utf8ToUtf16(item.attributes.Get(property))),
            UI::Variant::Bstr(Utf8ToUtf16(property)),
            UI::Variant::UI4(index),
        };
        // With no dialog the calls are skipped, but the items are still walked; item 3's "type"
        // reaches the page as setItemInfo(3, "type", value).
        if (dialog) dialog->CallScript(u"setItemInfo", args, 3, nullptr);
    }
}

}  // namespace

UI::Variant RetrieveConfiguration(UI::IBSDialog* dialog) {
    const InstallationSettings settings = ReadInstallationSettings();
    if (Assistant::LoadConfiguration(settings.publicConfigUrl) < 0 &&
        Assistant::LoadConfiguration(settings.intranetConfigUrl) < 0) {
        UI::ShowMessage(u"获取配置失败，请检查您的网络。", u"错误", kTitleStringId, kErrorIcon,
                        nullptr);
        ExitApplication();
        return {};
    }
    const std::uint32_t count = Assistant::GetItemCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        // An index for which GetItem returns null is skipped, so the page's indexes keep matching
        // the configuration's.
        if (const Model::ConfigItem* item = Assistant::GetItem(index)) {
            SendItemInfo(dialog, index, *item);
        }
    }
    return {};
}

}  // namespace Quarvel
