#pragma once

namespace purslet {

// Hands the pages of freed memory back to the system after a large piece of work ends (the load
// of the store, a backup, deleting every expense). The C library keeps freed blocks in its
// arenas for reuse, so the buffers of a million records' work would otherwise stay in the
// process's resident memory for its whole life.
//
// A trim walks every arena, which takes a while on a large heap: releaseFreedMemory() runs it on
// the thread pool, never on the interface thread; releaseFreedMemoryNow() runs it on the calling
// thread, for a job already on a worker.
void releaseFreedMemory();
void releaseFreedMemoryNow();

} // namespace purslet
