// Until the dialog-window layer exists no dialog can be shown: every
// properties request ends as a dialog that could not be created, which
// leaves the effect's values unchanged.
#include "dravik/dialogs/properties.h"

namespace dravik {

void ShowFadeProperties(double*, COLORREF*) {}
void ShowWipeProperties(double*, LONG*) {}
void ShowWatermarkProperties(WatermarkSettings*, double*) {}

}  // namespace dravik
