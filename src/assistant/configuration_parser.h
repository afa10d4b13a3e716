// Turns the configuration document into the item configuration model.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "assistant/item_configuration.h"

namespace Quarvel::Assistant {

// What a parse found besides the model, for the bank's lint tool.
struct ParseReport {
    // One line saying why the document was refused; empty when it was read.
    std::string problem;
    // Item elements standing before the last data element, which are not read.
    std::size_t itemsBeforeData = 0;
};

// Adds a plain document to model (which is not cleared first). False, with the reason in
// report, when the text is not well-formed XML with the single root element "checkitems".
bool ParseConfigurationText(std::string_view text, Model::ItemConfiguration& model,
                            ParseReport* report = nullptr);

// Builds the process-wide model from the document bytes; while feature switch 1002 is on the
// bytes are the protected form and are unwrapped first.
bool ParseConfiguration(std::string_view bytes);

}  // namespace Quarvel::Assistant
