#include "core/QUserMemoryTrim.h"

#include <QThreadPool>

#include <atomic>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void memoryTrimSoon()
{
#if defined(__GLIBC__)
    static std::atomic<bool> pending{false};
    if (pending.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        pending.store(false);
        malloc_trim(0);
    });
#endif
}

void memoryMergeFreed()
{
#if defined(__GLIBC__)
    // A request beyond the per-thread cache and the small sizes merges the
    // heap's fast lists first (glibc has no call of its own for it); the
    // volatile keeps the compiler from dropping the pair.
    void *volatile block = std::malloc(4096);
    std::free(block);
#endif
}
