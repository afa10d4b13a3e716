/*
 * Registers two handlers with the platform layer, so that its root-certificate confirmations and
 * message boxes appear through the program's dialogs. A root certificate is accepted only when the
 * answer is yes.
 */
#include "app/machine_prompts.h"

#include "platform/certificate_store.h"
#include "platform/message_box.h"
#include "ui/dialogs.h"

namespace Quarvel {

namespace {

constexpr int IDYES = 6;
constexpr int kWarningIcon = 2;

std::u16string RootPromptText(const Platform::RootCertificatePrompt& prompt) {
    return u"您即将从一个声称代表如下机构的证书颁发机构(CA)安装证书：\n\n" + prompt.subject +
           u"\n\n无法验证该证书是否确实来自“" + prompt.subject +
           u"”。如果安装此根证书，计算机将自动信任该 CA 颁发的所有证书。\n\n指纹(sha1)：" +
           prompt.thumbprint + u"\n\n是否安装此证书？";
}

}  // namespace

void ConnectMachinePrompts() {
    Platform::SetRootCertificateConfirmation([](const Platform::RootCertificatePrompt& prompt) {
        return UI::AskYesNo(RootPromptText(prompt), u"安全警告", u"安全警告", u"是", u"否",
                            nullptr) == IDYES;
    });
    // The box's type flags are ignored. Every box shows the warning icon, with the platform's
    // caption passed in the title position.
    Platform::SetMessageBoxHandler([](std::u16string_view text, std::u16string_view caption, UINT) {
        return UI::ShowMessage(text, nullptr, caption, kWarningIcon, nullptr);
    });
}

}  // namespace Quarvel
