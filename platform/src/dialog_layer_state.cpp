// The dialog-window layer's unload check. No dialog can be alive until the
// layer creates dialogs.
#include "dravik/platform/runtime.h"

namespace dravik::platform {
bool DialogLayerCanUnload() { return true; }
}  // namespace dravik::platform
