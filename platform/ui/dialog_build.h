#pragma once
// Inside the window layer only: what modal and modeless dialogs share when
// they are made from a template.
#include "platform/ui/layer_internal.h"

struct DialogTemplate;

namespace uilayer {

// Sizes the dialog and creates the template's controls in it.
void BuildDialogControls(Window *dialog, const DialogTemplate &tmpl);
// Lets the dialog's procedure choose the font and colours of it and of each control.
void ColorDialogControls(Window *dialog);

} // namespace uilayer
