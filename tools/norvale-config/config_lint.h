// The listing that `norvale-config lint` prints for a parsed configuration.
#pragma once

#include <string>

#include "assistant/configuration_parser.h"
#include "assistant/item_configuration.h"

namespace Quarvel::ConfigTool {

struct LintResult {
    bool wasProtected = false;
    // Set when the document was refused; the model is then not listed.
    std::string problem;
    Assistant::ParseReport report;
    Model::ItemConfiguration model;
};

// Unwraps a protected document with derKey (empty: none given) and parses the plain one.
LintResult LintConfiguration(std::string_view document, std::string_view derKey);

std::string FormatLintText(const LintResult& result);
std::string FormatLintJson(const LintResult& result);

}  // namespace Quarvel::ConfigTool
