#pragma once
// The session a test program of a layer below the window works with; each
// test program has its own.
#include "engine/session.h"

inline Session testSession;
