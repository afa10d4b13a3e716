/*
 * Loads the program file's resources on the first call and returns that same module on every later
 * call.
 */
#include "ui/own_resources.h"

namespace Quarvel::UI {

const ResourceModule& OwnResources() {
    static const ResourceModule module = [] {
        ResourceModule loaded;
        loaded.Load("/proc/self/exe");
        return loaded;
    }();
    return module;
}

}  // namespace Quarvel::UI
