/*
 * Forwards to UpdateButtonStates so that callers need not include shell/main_window.h.
 */
#include "transfer/window_buttons.h"

#include "shell/main_window.h"

void UpdateWindowButtons() { UpdateButtonStates(); }
