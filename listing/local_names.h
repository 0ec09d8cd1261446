#pragma once
// The local name under which a received file is stored in the current
// directory.
#include "rules/host_type_codes.h"

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kLocalNameMax = 149;
inline constexpr const char *kDefaultLocalName = "aaremote";

// The name for a received remote file: the remote name itself when the
// current volume takes it, else an 8.3 name made from it; with receive-unique
// on, a number is worked in until the name is free (000 to 098 are tried).
// Whatever the remote side sends, the result names a file in the current
// directory: no path part survives, and a name that would be empty, "." or
// ".." becomes "aaremote". The result has at most kLocalNameMax bytes and
// fewer than bufferSize (the room the caller has, its terminator included).
// hostType: the server's kind (a KNET server's blanks are squeezed out first).
std::string MakeLocalName(std::string_view remote, size_t bufferSize, HostType hostType = kHostAutoDetect);
