// The resources the loopback transport serves: the page and its files, given by the program
// from its own resources. Looked up by folder and file name without regard to case.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace Quarvel::UI {

struct Resource {
    std::string bytes;
    std::string contentType;
};

class ResourceTable {
  public:
    // `path` is "folder/file" (a leading "/" is ignored). Without a content type, one is chosen
    // by the file's extension.
    void Add(std::string_view path, std::string bytes, std::string contentType = {});
    // Null when the table has no such resource.
    const Resource* Find(std::string_view path) const;

  private:
    std::map<std::string, Resource> resources_;
};

}  // namespace Quarvel::UI
