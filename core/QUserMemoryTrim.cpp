#include "core/QUserMemoryTrim.h"

#include <QThreadPool>

#include <atomic>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer or ThreadSanitizer the sanitizer's allocator owns
// the heap: glibc's arenas hold nothing of ours, and walking them from a
// pool thread while the process ends read a null arena link (seen as a
// crash in malloc_trim after a test program's last test). Nothing to give
// back there, so nothing is done.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORVANE_GLIBC_HEAP 1
#endif

void memoryTrimSoon()
{
#if defined(ORVANE_GLIBC_HEAP)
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
#if defined(ORVANE_GLIBC_HEAP)
    // A request beyond the per-thread cache and the small sizes merges the
    // heap's fast lists first (glibc has no call of its own for it); the
    // volatile keeps the compiler from dropping the pair.
    void *volatile block = std::malloc(4096);
    std::free(block);
#endif
}
