// Input and output of the bank's tool: whole files or standard input ("-"), new files with
// an exact mode.
#pragma once

#include <string>
#include <string_view>

namespace Quarvel::ConfigTool {

// Reads the whole file, or standard input for "-". error names the file and the cause.
bool ReadInput(const std::string& path, std::string& bytes, std::string& error);
// Creates path (refusing an existing one) with exactly this mode and writes bytes.
bool WriteNewFile(const std::string& path, std::string_view bytes, unsigned mode,
                  std::string& error);
// Writes bytes to standard output as they are.
bool WriteOutput(std::string_view bytes);

}  // namespace Quarvel::ConfigTool
