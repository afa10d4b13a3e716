// Kind "file": a file that must be present in a given version; its fix downloads the file
// and puts it in place.
//
// Entry: text the path (environment variables allowed), "remote" the download URL (absolute or
// relative to the document's base), "version", "md5", "sha1", "bit" = "64" for the path without
// file-system redirection.
#pragma once

#include "assistant/engine/check_fix.h"

namespace Quarvel::Assistant {

class CheckFixFile : public ICheckFix {
  public:
    CheckStatus Check(Model::ConfigEntry& entry) override;
    // NotSupported without "remote"; Failed without a digest (nothing is downloaded), when the
    // download fails, or when the downloaded file does not pass the entry's test (it then stays
    // beside the target under the name target.download, and the target is untouched). A file
    // that replaces the target only at the next restart counts as success.
    CheckStatus Fix(Model::ConfigEntry& entry) override;
};

}  // namespace Quarvel::Assistant
