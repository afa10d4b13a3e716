// norvale-resource-pack: packs the program's resources into the blob that the build places in
// the section ".norvale_rsrc" of the program file (layout in src/ui/resource_blob.h).
//   --out FILE           the blob to write
//   --page DIR           every file below DIR, named as the res: protocol addresses it
//   --page-file REL=PATH one more page file, at REL as if it were below DIR
//   --strings FILE       the string table: {"language": 2052, "strings": {"101": "text", ...}}
//   --icon ID=FILE       an .ico file as icon group ID
// Exit 0, or 1 with a one-line reason on standard error.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/text_convert.h"
#include "ui/icon_group.h"
#include "ui/page_resources.h"
#include "ui/resource_blob.h"
#include "ui/resource_codes.h"
#include "ui/string_block.h"

namespace {

using Quarvel::UI::PackedResource;
using Quarvel::UI::ResourceKey;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::pair<std::string, std::string> SplitAssignment(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        throw std::runtime_error("expected NAME=FILE, got \"" + text + "\"");
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

// A resource or string id: a decimal number of 16 bits.
Quarvel::WORD ParseId(const std::string& text) {
    std::size_t used = 0;
    const unsigned long id = std::stoul(text, &used);
    if (used != text.size() || id > 0xFFFF) throw std::runtime_error("not a 16-bit id: " + text);
    return static_cast<Quarvel::WORD>(id);
}

// Page files by their path relative to the page folder, in a stable order.
std::map<std::string, fs::path> PageFiles(const fs::path& root) {
    std::map<std::string, fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            files.emplace(fs::relative(item.path(), root).generic_string(), item.path());
        }
    }
    return files;
}

std::vector<PackedResource> StringResources(const fs::path& file) {
    const auto document = nlohmann::json::parse(ReadFile(file));
    const auto language = document.at("language").get<Quarvel::WORD>();
    std::map<Quarvel::WORD, std::array<std::u16string, 16>> blocks;
    for (const auto& [key, text] : document.at("strings").items()) {
        const Quarvel::WORD id = ParseId(key);
        blocks[Quarvel::UI::StringBlockId(static_cast<Quarvel::UINT>(id))][id % 16] =
            Quarvel::Utf8ToUtf16(text.get<std::string>());
    }
    std::vector<PackedResource> resources;
    for (const auto& [blockId, strings] : blocks) {
        resources.push_back(
            {Quarvel::UI::RT_STRING, blockId, language, Quarvel::UI::WriteStringBlock(strings)});
    }
    return resources;
}

// The icon's images become RT_ICON firstImageId, firstImageId + 1, ... under RT_GROUP_ICON id.
std::vector<PackedResource> IconResources(Quarvel::WORD id, const fs::path& file,
                                          Quarvel::WORD firstImageId) {
    std::vector<Quarvel::UI::IconImage> images;
    if (!Quarvel::UI::ReadIcoFile(ReadFile(file), images)) {
        throw std::runtime_error(file.string() + " is not an icon file");
    }
    std::vector<PackedResource> resources;
    for (std::size_t i = 0; i < images.size(); ++i) {
        resources.push_back({Quarvel::UI::RT_ICON, static_cast<Quarvel::WORD>(firstImageId + i),
                             Quarvel::UI::kResourceLanguage, images[i].bytes});
    }
    resources.push_back({Quarvel::UI::RT_GROUP_ICON, id, Quarvel::UI::kResourceLanguage,
                         Quarvel::UI::WriteIconGroup(images, firstImageId)});
    return resources;
}

int Run(const std::vector<std::string>& args) {
    fs::path out;
    std::map<std::string, fs::path> pageFiles;
    std::vector<PackedResource> others;
    Quarvel::WORD nextImageId = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) throw std::runtime_error(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--out") {
            out = value;
        } else if (option == "--page") {
            for (auto& [relative, path] : PageFiles(value)) {
                if (!pageFiles.emplace(relative, path).second) {
                    throw std::runtime_error("page file given twice: " + relative);
                }
            }
        } else if (option == "--page-file") {
            const auto [relative, path] = SplitAssignment(value);
            if (!pageFiles.emplace(relative, path).second) {
                throw std::runtime_error("page file given twice: " + relative);
            }
        } else if (option == "--strings") {
            auto strings = StringResources(value);
            std::move(strings.begin(), strings.end(), std::back_inserter(others));
        } else if (option == "--icon") {
            const auto [id, path] = SplitAssignment(value);
            auto icon = IconResources(ParseId(id), path, nextImageId);
            nextImageId = static_cast<Quarvel::WORD>(nextImageId + icon.size() - 1);
            std::move(icon.begin(), icon.end(), std::back_inserter(others));
        } else {
            throw std::runtime_error("unknown option " + option);
        }
    }
    if (out.empty()) throw std::runtime_error("--out is missing");

    std::vector<PackedResource> resources;
    for (const auto& [relative, path] : pageFiles) {
        PackedResource resource = Quarvel::UI::PageFileResource(relative, ReadFile(path));
        // Names compare without case, so two files differing only in case would collide.
        const bool clash = std::any_of(resources.begin(), resources.end(), [&](const auto& other) {
            return other.type == resource.type && other.name == resource.name;
        });
        if (clash) throw std::runtime_error("two page files named " + relative);
        resources.push_back(std::move(resource));
    }
    std::move(others.begin(), others.end(), std::back_inserter(resources));

    const fs::path partial = out.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << Quarvel::UI::WriteResourceBlob(resources);
        if (!file.flush()) throw std::runtime_error("cannot write " + partial.string());
    }
    fs::rename(partial, out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "norvale-resource-pack: " << error.what() << "\n";
        return 1;
    }
}
