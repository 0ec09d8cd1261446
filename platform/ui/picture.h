#pragma once
// Pictures drawn into static controls.
#include "platform/ui/window.h"

#include <vector>

// A picture of palette indices, rows from the top.
struct IndexedPicture {
    int width = 0, height = 0;
    std::vector<Color> palette;
    std::vector<uint8_t> pixels; // width * height indices; one beyond the palette shows black
};

// The control shows the region `source` of the picture (picture pixels) with its
// top-left corner at `at` (the control's client pixels), over the control's
// own background; what falls outside the control is not seen.
void ShowPicture(WindowHandle control, const IndexedPicture &picture, const Rect &source, Point at);
