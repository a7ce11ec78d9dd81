/*
 * Trims the heap with glibc's malloc_trim and does nothing under other C libraries; the pooled
 * variant returns without waiting for the trim.
 */
#include "Platform/MemoryRelease.h"

#include <QThreadPool>

#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace purslet {

void releaseFreedMemoryNow() {
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

void releaseFreedMemory() {
    QThreadPool::globalInstance()->start([] { releaseFreedMemoryNow(); });
}

} // namespace purslet
