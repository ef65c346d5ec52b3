// How every effect runs its properties dialog: the dialog edits copies of
// the effect's values, which go back into the effect only when the user ends
// it with OK. The caller has selected the module's resources, where the
// templates live (EffectBase::DoPluginProperties).
#pragma once

#include "dravik/platform/dialog.h"

namespace dravik {

// `fill(dialog)` hands the dialog the values before it opens; `take(dialog)`
// copies them back after OK. A dialog that cannot be created, or ends any
// other way, leaves them as they were.
template <class Dialog, class Fill, class Take>
void RunPropertiesDialog(Fill&& fill, Take&& take) {
  Dialog dialog(nullptr);
  fill(dialog);
  if (dialog.DoModal() == IDOK) take(dialog);
}

}  // namespace dravik
