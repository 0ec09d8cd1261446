/*
 * Defines the worker thread switch, which starts out on.
 */
#include "shell/startup_state.h"

int useWorkerThreads = 1;
