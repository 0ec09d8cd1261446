/*
 * Defines the one session object that the window code shares.
 */
#include "shell/window_session.h"

Session windowSession;
