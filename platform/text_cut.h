#pragma once
// Cutting a text to a capacity without splitting a UTF-8 character.
#include <string_view>

// The longest prefix of text of at most maxBytes bytes. When the cut would
// fall inside a well-formed UTF-8 character, that whole character goes too;
// bytes that are not UTF-8 (Latin-1 names, say) are cut where the bytes say.
std::string_view CutText(std::string_view text, size_t maxBytes);
