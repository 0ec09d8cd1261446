#pragma once
// The main window's button states, for code that also names the list ids
// through the listing headers (the main window's header names them too, and
// one translation unit may hold only one of each).
void UpdateWindowButtons();
