// The user's certificate stores as the "cfca" kind uses them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/win32_types.h"

namespace Quarvel::Assistant {

enum class CertificateMatch { CommonName = 1, Organization = 2, Any = 0 };

// S_OK when a certificate of the store whose subject contains name is accepted by match (the
// common name or the organization equal to name exactly; Any accepts the first found);
// E_FAIL when none is, or when the store cannot be opened.
HRESULT FindCertificate(std::u16string_view name, std::u16string_view store,
                        CertificateMatch match);

// Adds (or replaces) a DER certificate in the store: S_OK; E_ABORT when the user refused a new
// root certificate; E_FAIL otherwise.
HRESULT AddCertificate(const std::vector<std::uint8_t>& der, std::u16string_view store);

}  // namespace Quarvel::Assistant
