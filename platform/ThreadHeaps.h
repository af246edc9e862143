#pragma once

// The GUI thread allocates from the C library's main heap arena. glibc gives
// that arena to further threads too once a process has eight arenas per
// processor, and a batch of hundreds of devices has that many threads: a
// worker preempted while it holds the arena's lock then stops the GUI thread
// in the middle of a paint. This raises the limit so that every thread keeps
// an arena of its own; an arena costs address space, and memory only as it is
// used. A limit set in the environment is left as it is. Call it first in
// main, before any thread has started.
void SeparateThreadHeaps();
