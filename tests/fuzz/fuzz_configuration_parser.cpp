// Feeds arbitrary bytes to the configuration parser as a plain document.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assistant/configuration_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Quarvel::Model::ItemConfiguration model;
    Quarvel::Assistant::ParseReport report;
    const bool parsed = Quarvel::Assistant::ParseConfigurationText(text, model, &report);
    // A refusal always says why, and leaves the model as it was.
    if (parsed != report.problem.empty()) __builtin_trap();
    if (!parsed && (!model.groups.empty() || !model.items.empty() || !model.data.empty() ||
                    !model.rootAttributes.Empty())) {
        __builtin_trap();
    }
    return 0;
}
