#include "ui/string_resources.h"

#include <array>
#include <utility>

namespace Quarvel::UI {

std::u16string LoadStringResource(UINT id) {
    static constexpr std::array<std::pair<UINT, const char16_t*>, 13> kTable{{
        {101, u"关于..."},
        {102, u"Norvale银行网银助手"},
        {103, u"启动银行Norvale网银助手"},
        {104, u"应用程序有更新版本\n是否立即更新"},
        {105, u"应用程序有重要更新\n需要立即更新"},
        {106, u"发现更新"},
        {107, u"立即更新"},
        {108, u"稍后更新"},
        {109, u"您的网银助手已是最新版本"},
        {130, u"是否直接退出"},
        {131, u"是"},
        {132, u"否"},
        {133, u"是直接退出程序\n否最小化到托盘"},
    }};
    for (const auto& [key, text] : kTable) {
        if (key == id) return text;
    }
    return {};
}

}  // namespace Quarvel::UI
