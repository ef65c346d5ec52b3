// The dialog-window layer's unload check: code of a module is still in use
// while one of its dialog objects is alive.
#include "dravik/platform/dialog.h"

namespace dravik::platform {
bool DialogLayerCanUnload() { return LiveDialogs() == 0; }
}  // namespace dravik::platform
