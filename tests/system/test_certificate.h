// Certificates made with OpenSSL at run time for the certificate store tests: self-signed, with
// the subject attributes a test names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Quarvel::Testing {

struct CertificateSubject {
    std::string organization;  // empty: no O attribute
    std::string commonName;    // empty: no CN attribute
};

// DER bytes; throws std::runtime_error when OpenSSL fails.
std::vector<std::uint8_t> MakeCertificate(const CertificateSubject& subject, long serial = 1);
std::string ToPem(const std::vector<std::uint8_t>& der);
// SHA-1 of the bytes, upper-case hex, computed here independently of the store.
std::string Sha1Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace Quarvel::Testing
