// The five certificates of CFCA, the authority that issues the bank's certificates, that the
// "cfca" kind keeps in the user's stores. Their bytes are data files beside the program, so
// that a deployment can replace them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Quarvel::Assistant {

struct CfcaCertificate {
    // The subject's organization attribute: the name the stores are searched for.
    const char16_t* name;
    // The user's system store it belongs in.
    const char16_t* store;
    // The PEM or DER file in the certificate folder.
    const char* file;
};

// In the order they are checked and imported: the root first.
std::span<const CfcaCertificate> CfcaCertificates();

// The folder the files are read from: "cfca" beside the program unless set (tests, deployments
// that keep them elsewhere); an empty path restores the default.
void SetCfcaCertificateFolder(const std::filesystem::path& folder);
std::filesystem::path CfcaCertificateFolder();

// The certificate's DER bytes from its file (PEM or DER); empty when the file is missing or
// holds no certificate.
std::vector<std::uint8_t> LoadCfcaCertificate(const CfcaCertificate& certificate);

}  // namespace Quarvel::Assistant
