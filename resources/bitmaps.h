#pragma once
// Bitmaps of the program, as device-independent bitmaps: a 40-byte
// information header, the colour table, then the rows from the bottom up.
#include <string_view>

// The bytes of the named bitmap; empty when there is none of that name.
std::string_view FindBitmapResource(std::string_view name);
