#pragma once
// Values the start-up fixes for the whole run.

// 1 when transfer series may run on a worker thread. Threads are always there
// on this platform; 0 runs every series on the main thread.
extern int useWorkerThreads;
