#include "core/QUserMemoryTrim.h"

#include <QThreadPool>

#include <atomic>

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
