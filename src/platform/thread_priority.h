#pragma once
// Worker threads that only move bytes run a little below the rest of the program, like the lowest of
// the normal thread priorities elsewhere. Not an idle-only class: on a busy machine that would starve
// the serial reader and the receive ring would overflow.

// Lowers the calling thread's priority; false when the system refused (the thread runs on as it was).
bool LowerCurrentThreadPriority();
