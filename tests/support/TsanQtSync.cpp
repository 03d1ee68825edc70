// ThreadSanitizer builds only: tells the sanitizer about the hand-overs that
// Qt makes between threads, and about nothing else.
//
// Qt is not built with the sanitizer. Its mutexes, semaphores and wait
// conditions wait on futexes, its event queues are guarded by its own locks,
// and its threads end by its own code: all of it is invisible to the
// sanitizer, so every piece of our data that a QMutex guards, or that one
// thread hands to another through a QSemaphore, a finished QThread, a queued
// signal or a posted event, would be reported as a race. The test programs
// of the sanitizer build therefore carry the definitions below. Each marks
// the hand-over that the real operation makes, and only that one: a release
// where a thread gives something away, an acquire where the receiving thread
// takes it, both on a key that belongs to that hand-over. A value touched
// outside its lock, or passed on by what hands nothing over (a direct call, a
// signal that no receiver in another thread gets queued), is still reported;
// tests/support/TsanHarnessTest.cpp checks both sides.
//
// Qt binds the calls inside its own library to itself: a definition here is
// the one our code (and Qt's other libraries) call, never the one Qt calls
// from within QtCore. QMutex::lock from our code comes here; the lock that
// postEvent takes inside Qt does not. Where a hand-over happens inside QtCore
// (a signal queued to another thread is copied and posted there), Qt's own
// hooks carry it instead:
//  - every signal emission, Qt's own included, passes the signal spy
//    callbacks (the ones QTest's signal dump uses), and every allocation
//    passes the sanitizer's allocation hook: a call event that an emission
//    allocates to queue the signal is released on, as told below;
//  - every event delivery passes the event notify callback of QInternal, in
//    the receiving thread: a queued call acquires on its own event (or on
//    the key of the invokeMethod that posted it), a posted event on itself;
//  - every QObject made passes Qt's object hook (the one debuggers use): a
//    new object at an address drops the keys a former one left there.
// Qt's other libraries call QtCore like our code does: Qt's image code hands
// pieces of work to QThreadPool, and waits for them on a QSemaphore, through
// the definitions here.
//
// What Qt does to its own memory through the C library (the wait condition
// of a QThread, woken by Qt's thread end and destroyed by Qt's QThread
// destructor, say) is ignored by name in tests/support/tsan.supp, which says
// why.
//
// What is not modelled is reported, never hidden: a blocking-queued signal
// connection's return to the emitter (there is none in this program; the
// blocking invokeMethod with a functor is modelled), QWaitCondition::wait on
// a QReadWriteLock.

#include <QArrayData>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QThreadStorage>
#include <QTimer>
#include <QVariant>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
void __tsan_read1(void *addr);
void AnnotateIgnoreSyncBegin(const char *file, int line);
void AnnotateIgnoreSyncEnd(const char *file, int line);
void AnnotateIgnoreReadsBegin(const char *file, int line);
void AnnotateIgnoreReadsEnd(const char *file, int line);
void AnnotateIgnoreWritesBegin(const char *file, int line);
void AnnotateIgnoreWritesEnd(const char *file, int line);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                              void (*free_hook)(const volatile void *));
int __sanitizer_get_ownership(const volatile void *p);
size_t __sanitizer_get_allocated_size(const volatile void *p);
}

// Qt's hooks (exported by QtCore; declared in its private headers).
struct QSignalSpyCallbackSet {
    void (*signal_begin_callback)(QObject *caller, int signal_index, void **argv);
    void (*slot_begin_callback)(QObject *caller, int method_index, void **argv);
    void (*signal_end_callback)(QObject *caller, int signal_index);
    void (*slot_end_callback)(QObject *caller, int method_index);
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet *callback_set);
extern quintptr qtHookData[];

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "TsanQtSync: %s\n", what);
    std::abort();
}

// Qt's definition of a function, found past this program's own. Looked up
// once, with relaxed atomics: a function-local static would be guarded, and
// the guard's release and acquire would order every later caller after the
// thread that looked it up first.
template <class Fn>
class Real
{
public:
    constexpr explicit Real(const char *mangled) : name(mangled) {}
    Fn operator*() const
    {
        Fn f = fn.load(std::memory_order_relaxed);
        if (!f) {
            static_assert(sizeof(Fn) == sizeof(void *), "plain function pointer");
            void *p = dlsym(RTLD_NEXT, name);
            if (!p)
                fail(name);
            __builtin_memcpy(&f, &p, sizeof f);
            fn.store(f, std::memory_order_relaxed);
        }
        return f;
    }

private:
    const char *name;
    mutable std::atomic<Fn> fn{nullptr};
};

// The harness's own bookkeeping is shared by all threads behind a lock of
// its own. Neither that lock nor the memory it guards may be seen by the
// sanitizer: the lock would order every thread that passes it after every
// other, hiding what it is here to show.
class Hidden
{
public:
    explicit Hidden(std::mutex &m) : m(m)
    {
        hide();
        m.lock();
    }
    ~Hidden()
    {
        m.unlock();
        show();
    }
    Hidden(const Hidden &) = delete;
    Hidden &operator=(const Hidden &) = delete;

    // Runs mark (a release or an acquire) in view of the sanitizer, the lock
    // still held (so the key cannot go meanwhile).
    template <class Mark>
    void inView(Mark mark)
    {
        show();
        mark();
        hide();
    }

private:
    static void hide()
    {
        AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    }
    static void show()
    {
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
        AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
    }
    std::mutex &m;
};

// ---- keys of objects ---------------------------------------------------------
// A hand-over through an object is marked on a key of that object: one per
// kind below. The keys live in a table beside the object, not in its
// memory: an object deleted before its thread's end is waited for, say,
// still leaves its key. A new object at the same address drops them.

enum KeyKind : int {
    kQueuedCall = -1,     // invokeMethod queued to the object
    kDeferredDelete = -2, // deleteLater of the object
    kThreadEnd = -3,      // the end of the QThread's run
};

class Keys
{
public:
    void release(const void *object, int kind) { mark(object, kind, true, &__tsan_release); }
    void acquire(const void *object, int kind) { mark(object, kind, false, &__tsan_acquire); }
    void forget(const void *object)
    {
        Hidden h(lock);
        auto it = keys.lower_bound({object, kThreadEnd});
        while (it != keys.end() && it->first.first == object)
            it = keys.erase(it);
    }

private:
    void mark(const void *object, int kind, bool make, void (*op)(void *))
    {
        Hidden h(lock);
        char *key = nullptr;
        const auto it = keys.find({object, kind});
        if (it != keys.end())
            key = &it->second;
        else if (make)
            key = &keys.emplace(std::make_pair(object, kind), char(0)).first->second;
        if (key)
            h.inView([&] { op(key); });
    }

    std::mutex lock;
    std::map<std::pair<const void *, int>, char> keys; // a key is its node's address
};

Keys *g_keys; // made before main and never destroyed (callbacks run until exit)

// ---- signals -----------------------------------------------------------------
// A signal queued to another thread becomes, during its emission, a call
// event that Qt allocates (from our allocator, which the sanitizer provides:
// its allocation hook sees it), fills with copies of the arguments and posts
// to the receiver's thread. Each delivery is keyed on its own event: the
// allocation of an event during an emission releases on the event's
// address, and so does every allocation and argument copy made after it in
// that emission (the arguments are copied into the event after it is
// made). The delivery acquires on the event it delivers, and so takes what
// its own emission handed over, never what a later emission of the same
// signal did: a write between two emissions is still reported when the
// earlier delivery runs after the later emission began.
//
// Qt's call events are all of one size (the events of queued calls that no
// emission made, invokeMethod's, are keyed as told further down); a block
// of that size allocated during an emission is taken for one. One that is
// not an event only gets a release that nobody acquires.

constexpr size_t kCallEventSize = 112;

// Qt posts the call event to the receiver's thread by appending it to that
// thread's posted event list: a vector Qt grows, moves and frees under a
// lock of its own, which the sanitizer cannot see, while the receiving
// thread takes events out of it. An emission also keeps, in the connection,
// the argument types of a queued call, made once by whichever thread first
// queues it and freed by the one that drops the connection. What Qt does
// there is Qt's own business: the accesses of Qt's own code in an emission
// are ignored, all but those of our code that it calls: a slot called
// directly (through the slot callbacks, or the slot object every connection
// of ours is made with, below) and a copy of an argument. (The receiving
// thread's accesses to the event list are checked, and find nothing of the
// posters' left to race with.) Our own posts (postEvent, queued
// invokeMethod, deleteLater, single shots) ignore Qt's accesses for the
// length of the call.

struct Context {
    bool emission = false;           // an emission (else our code called from one)
    bool posting = false;            // Qt's accesses in it are ignored
    bool senderGone = false;         // its sender was destroyed during it
    const QObject *sender = nullptr; // of an emission
    int events = 0;                  // the call events of this emission (below)
};
constexpr int kEmitDepth = 64;
constexpr int kEventsPerEmission = 16;
thread_local Context t_context[kEmitDepth];
thread_local const void *t_events[kEmitDepth][kEventsPerEmission];
thread_local int t_depth = 0;
thread_local bool t_ignoring = false; // Qt's posting code's accesses are ignored

void ignoreBegin()
{
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
}

void ignoreEnd()
{
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
}

// Ignores accesses exactly while the innermost context is Qt's code of an
// emission or of a post.
void settleIgnoring()
{
    const bool want = t_depth > 0 && t_context[t_depth - 1].emission && t_context[t_depth - 1].posting;
    if (want == t_ignoring)
        return;
    t_ignoring = want;
    if (want)
        ignoreBegin();
    else
        ignoreEnd();
}

void enter(bool emission)
{
    if (t_depth == kEmitDepth)
        fail("signals and slots nested deeper than kEmitDepth");
    Context &c = t_context[t_depth++];
    c = Context();
    c.emission = emission;
    settleIgnoring();
}

// Qt skips the end callback of an emission whose sender was destroyed
// during it (by a slot): such an emission ends with what it called.
void leave()
{
    if (t_depth > 0)
        --t_depth;
    while (t_depth > 0 && t_context[t_depth - 1].senderGone)
        --t_depth;
    settleIgnoring();
}

// An object destroyed: an emission of it under way in this thread queues
// and calls nothing more, and gets no end callback.
void objectGone(const QObject *o)
{
    for (int i = 0; i < t_depth; ++i) {
        if (t_context[i].emission && t_context[i].sender == o) {
            t_context[i].senderGone = true;
            t_context[i].posting = false;
        }
    }
    settleIgnoring();
}

// Our code run from inside an emission, its accesses checked.
struct OurCode {
    OurCode() { enter(false); }
    ~OurCode() { leave(); }
    OurCode(const OurCode &) = delete;
    OurCode &operator=(const OurCode &) = delete;
};

// One of our own posting calls: Qt's accesses ignored for its length (but
// for the copies of arguments it makes with our types' constructors), a
// call event it allocates keyed as an emission's.
struct QtPosting {
    QtPosting()
    {
        enter(true);
        t_context[t_depth - 1].posting = true;
        settleIgnoring();
    }
    ~QtPosting() { leave(); }
    QtPosting(const QtPosting &) = delete;
    QtPosting &operator=(const QtPosting &) = delete;
};

// Hands what this thread did up to now to every delivery that the emission
// under way has made so far.
void releaseToDeliveries()
{
    for (int level = t_depth - 1; level >= 0; --level) {
        if (!t_context[level].emission)
            continue;
        for (int i = 0; i < t_context[level].events; ++i)
            __tsan_release(const_cast<void *>(t_events[level][i]));
        return;
    }
}

void allocated(const volatile void *block, size_t size)
{
    if (t_depth == 0 || !block)
        return;
    Context &c = t_context[t_depth - 1];
    if (!c.emission)
        return; // our code's own allocation, called from an emission
    if (size == kCallEventSize) {
        // Past kEventsPerEmission a delivery acquires nothing: what it reads
        // is reported, not hidden.
        if (c.events < kEventsPerEmission)
            t_events[t_depth - 1][c.events++] = const_cast<const void *>(block);
    }
    releaseToDeliveries();
    settleIgnoring();
}

// Implicitly shared data (QString, QByteArray, QVector: a QArrayData
// header; QList: QListData's; the reference count first in both) is freed
// by the one who drops the last reference, and grown in place (realloc) by
// a sole owner: that owner's atomic count (its last decrement, or the count
// Qt reads, relaxed, to know it owns the data alone) comes after every
// former holder's decrement. When that happens inside QtCore (a Qt object
// holding a copy of our string is destroyed, a list is grown), the count is
// Qt's own and unseen: the free or realloc acquires on the count instead,
// what the former holders' decrements released. Only a block with a count
// of 0 or 1 and one of those headers counts as such; what the former
// holders did after their decrement is still reported.
bool sharedData(const volatile void *block)
{
    if (!block || !__sanitizer_get_ownership(block))
        return false;
    const size_t size = __sanitizer_get_allocated_size(block);
    if (size < sizeof(QArrayData))
        return false;
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    int head[4]; // QListData: ref, alloc, begin, end
    qptrdiff offset;
    std::memcpy(head, const_cast<const void *>(block), sizeof head);
    std::memcpy(&offset, static_cast<const char *>(const_cast<const void *>(block)) + offsetof(QArrayData, offset),
                sizeof offset);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    if (head[0] != 0 && head[0] != 1)
        return false;
    const bool arrayData = offset >= qptrdiff(sizeof(QArrayData)) && offset <= 64 && offset % 8 == 0 &&
                           size_t(offset) <= size;
    const bool listData = head[1] >= 0 && 0 <= head[2] && head[2] <= head[3] && head[3] <= head[1] &&
                          size == 4 * sizeof(int) + size_t(head[1]) * sizeof(void *);
    return arrayData || listData;
}

// Called for a free and for the block a realloc gives up.
void freed(const volatile void *block)
{
    if (sharedData(block))
        __tsan_acquire(const_cast<void *>(block));
}

void signalBegin(QObject *sender, int, void **)
{
    enter(true);
    t_context[t_depth - 1].sender = sender;
    t_context[t_depth - 1].posting = true;
    settleIgnoring();
}

void signalEnd(QObject *, int)
{
    leave();
}

// A slot called directly by name (a connection made with SLOT()).
void slotBegin(QObject *, int, void **)
{
    enter(false);
}

void slotEnd(QObject *, int)
{
    leave();
}

using Constructor = void *(*)(void *, const void *);
constexpr int kCopySlots = 64;
std::atomic<Constructor> g_copy[kCopySlots];
int g_copyUsed = 0; // under g_copyLock
std::mutex g_copyLock;

template <int N>
void *copyThenRelease(void *where, const void *from)
{
    OurCode ours;
    void *made = g_copy[N].load(std::memory_order_relaxed)(where, from);
    if (from)
        releaseToDeliveries();
    return made;
}

template <int... N>
constexpr std::array<Constructor, sizeof...(N)> copyTable(std::integer_sequence<int, N...>)
{
    return {{&copyThenRelease<N>...}};
}

constexpr std::array<Constructor, kCopySlots> g_copyWrappers = copyTable(std::make_integer_sequence<int, kCopySlots>());

Constructor wrapCopy(Constructor c)
{
    if (!c)
        return c;
    Hidden h(g_copyLock);
    for (int i = 0; i < g_copyUsed; ++i)
        if (g_copy[i].load(std::memory_order_relaxed) == c)
            return g_copyWrappers[size_t(i)];
    if (g_copyUsed == kCopySlots)
        fail("more registered types than kCopySlots");
    g_copy[g_copyUsed].store(c, std::memory_order_relaxed);
    return g_copyWrappers[size_t(g_copyUsed++)];
}

// ---- deliveries --------------------------------------------------------------
// Qt's queued call event (QAbstractMetaCallEvent, private) names the sender
// and the signal that queued it: the signal's index sits right after the
// QEvent part, the sender after that. The layout is checked before main.

constexpr size_t kCallSignalAt = 20;
constexpr size_t kCallSenderAt = 24;

const QObject *callSender(const QEvent *e)
{
    const QObject *s;
    std::memcpy(&s, reinterpret_cast<const char *>(e) + kCallSenderAt, sizeof s);
    return s;
}

int callSignal(const QEvent *e)
{
    int i;
    std::memcpy(&i, reinterpret_cast<const char *>(e) + kCallSignalAt, sizeof i);
    return i;
}

void checkCallEventLayout()
{
    static const Real<void (*)(void *, QtPrivate::QSlotObjectBase *, const QObject *, int, int)> make(
        "_ZN14QMetaCallEventC1EPN9QtPrivate15QSlotObjectBaseEPK7QObjectii");
    static const Real<void (*)(void *)> unmake("_ZN14QMetaCallEventD1Ev");
    alignas(16) static unsigned char room[1024];
    static int probe;
    std::memset(room, 0, sizeof room);
    (*make)(room, nullptr, reinterpret_cast<const QObject *>(&probe), 4321, 0);
    const QEvent *e = reinterpret_cast<const QEvent *>(room);
    const bool ok = e->type() == QEvent::MetaCall && callSender(e) == reinterpret_cast<const QObject *>(&probe) &&
                    callSignal(e) == 4321;
    (*unmake)(room);
    if (!ok)
        fail("Qt's queued call event is not laid out as this file reads it");
}

// Called by Qt in the receiving thread right before an event is delivered.
// The event is Qt's, made in the posting thread and handed over under Qt's
// lock: this reads it unseen, as Qt's own code would. An event posted by our
// code (postEvent below), or a call event made by an emission (above), was
// released on its address before it was posted.
bool eventDelivered(void **data)
{
    const QObject *receiver = static_cast<QObject *>(data[0]);
    QEvent *e = static_cast<QEvent *>(data[1]);
    __tsan_acquire(e);
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    const QEvent::Type type = e->type();
    const QObject *sender = type == QEvent::MetaCall ? callSender(e) : nullptr;
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    switch (type) {
    case QEvent::MetaCall:
        if (sender) {
            if (__sanitizer_get_ownership(e) && __sanitizer_get_allocated_size(e) != kCallEventSize)
                fail("Qt's queued call event is not of the size this file takes it for");
        } else {
            g_keys->acquire(receiver, kQueuedCall);
        }
        break;
    case QEvent::DeferredDelete:
        g_keys->acquire(receiver, kDeferredDelete);
        break;
    default:
        break;
    }
    return false; // delivered by Qt as usual
}

void (*g_formerObjectMade)(QObject *);
void (*g_formerObjectGone)(QObject *);

void objectRemoved(QObject *o)
{
    objectGone(o);
    if (g_formerObjectGone)
        g_formerObjectGone(o);
}

void objectMade(QObject *o)
{
    g_keys->forget(o);
    if (g_formerObjectMade)
        g_formerObjectMade(o);
}

// A QThread's end. Qt marks the thread finished and wakes its waiters after
// the last of our code that the thread runs: the slots of finished(), the
// objects deleted with deleteLater in it, its QThreadStorage values. A value
// of the thread's own storage, set from finished(), is destroyed after all of
// that; its destruction releases, and wait(), isFinished() and isRunning()
// acquire once they see the end.
struct ThreadEndMark {
    const QThread *thread;
    ~ThreadEndMark() { g_keys->release(thread, kThreadEnd); }
};
QThreadStorage<ThreadEndMark *> g_endMarks;

struct Install {
    Install()
    {
        g_keys = new Keys;
        checkCallEventLayout();
        if (!__sanitizer_install_malloc_and_free_hooks(&allocated, &freed))
            fail("cannot install the allocation hook");
        static QSignalSpyCallbackSet spies = {&signalBegin, &slotBegin, &signalEnd, &slotEnd};
        qt_register_signal_spy_callbacks(&spies);
        if (!QInternal::registerCallback(QInternal::EventNotifyCallback, &eventDelivered))
            fail("cannot register the event notify callback");
        // Qt's object hooks: [0] their version, [1] their count, [3] the
        // callback for each QObject made, [4] for each one destroyed.
        if (qtHookData[0] < 1 || qtHookData[1] <= 4)
            fail("Qt's object hooks are not where this file looks for them");
        g_formerObjectMade = reinterpret_cast<void (*)(QObject *)>(qtHookData[3]);
        qtHookData[3] = reinterpret_cast<quintptr>(&objectMade);
        g_formerObjectGone = reinterpret_cast<void (*)(QObject *)>(qtHookData[4]);
        qtHookData[4] = reinterpret_cast<quintptr>(&objectRemoved);
    }
} g_install;

// ---- queued functors -----------------------------------------------------------
// A functor handed to invokeMethod travels in a slot object, which Qt calls
// in the receiver's thread (queued) or right away (direct). The call goes
// through a slot object of ours around it: the hand-over releases it, its
// call acquires it, and after the call it releases again, for the one who
// destroys it and, in a blocking call, for the caller waiting on the result.

class HandedCall : public QtPrivate::QSlotObjectBase
{
public:
    HandedCall(QtPrivate::QSlotObjectBase *inner, char *back) : QSlotObjectBase(&impl), inner(inner), back(back) {}

private:
    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **args, bool *ret)
    {
        auto *self = static_cast<HandedCall *>(base);
        switch (which) {
        case Destroy:
            __tsan_acquire(self);
            self->inner->destroyIfLastRef();
            delete self;
            break;
        case Call: {
            OurCode ours;
            __tsan_acquire(self);
            char *back = self->back;
            self->inner->call(receiver, args);
            if (back)
                __tsan_release(back);
            __tsan_release(self); // the last touch of self in this thread
            break;
        }
        case Compare:
            *ret = self->inner->compare(args);
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase *inner;
    char *back; // the caller's key in a blocking call, else null
};

// A connection of ours to a functor or a member: Qt calls its slot object
// directly from an emission (or from a queued call's delivery). The slot
// object is wrapped in one that marks our code as running, so that what it
// does is checked even after the emission has begun queueing.
class ConnectedSlot : public QtPrivate::QSlotObjectBase
{
public:
    explicit ConnectedSlot(QtPrivate::QSlotObjectBase *inner) : QSlotObjectBase(&impl), inner(inner) {}

private:
    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **args, bool *ret)
    {
        auto *self = static_cast<ConnectedSlot *>(base);
        switch (which) {
        case Destroy:
            self->inner->destroyIfLastRef();
            delete self;
            break;
        case Call: {
            OurCode ours;
            self->inner->call(receiver, args);
            break;
        }
        case Compare:
            *ret = self->inner->compare(args);
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase *inner;
};

bool queuedTo(const QObject *object, Qt::ConnectionType type)
{
    return type == Qt::QueuedConnection || type == Qt::BlockingQueuedConnection ||
           (type == Qt::AutoConnection && object->thread() != QThread::currentThread());
}

// A QReadWriteLock: a write lock acquires what every former holder
// released, a read lock only what writers released. The locks this thread
// holds for writing, to tell the two unlocks apart.
constexpr int kWriteHeld = 16;
thread_local const QReadWriteLock *t_writeHeld[kWriteHeld];
thread_local int t_writeHeldCount = 0;

char *readKey(QReadWriteLock *l)
{
    return reinterpret_cast<char *>(l) + 1;
}

void lockedForRead(QReadWriteLock *l)
{
    __tsan_acquire(l);
}

void lockedForWrite(QReadWriteLock *l)
{
    __tsan_acquire(l);
    __tsan_acquire(readKey(l));
    if (t_writeHeldCount == kWriteHeld)
        fail("more write locks held than kWriteHeld");
    t_writeHeld[t_writeHeldCount++] = l;
}

bool heldForWrite(const QReadWriteLock *l)
{
    for (int i = t_writeHeldCount - 1; i >= 0; --i) {
        if (t_writeHeld[i] == l) {
            for (int j = i + 1; j < t_writeHeldCount; ++j)
                t_writeHeld[j - 1] = t_writeHeld[j];
            --t_writeHeldCount;
            return true;
        }
    }
    return false;
}

const Real<void (*)(QMutex *)> realMutexLock("_ZN6QMutex4lockEv");
const Real<bool (*)(QMutex *, int)> realMutexTryLock("_ZN6QMutex7tryLockEi");
const Real<void (*)(QMutex *)> realMutexUnlock("_ZN6QMutex6unlockEv");
const Real<void (*)(QSemaphore *, int)> realSemAcquire("_ZN10QSemaphore7acquireEi");
const Real<bool (*)(QSemaphore *, int)> realSemTryAcquire("_ZN10QSemaphore10tryAcquireEi");
const Real<bool (*)(QSemaphore *, int, int)> realSemTryAcquireFor("_ZN10QSemaphore10tryAcquireEii");
const Real<void (*)(QSemaphore *, int)> realSemRelease("_ZN10QSemaphore7releaseEi");
const Real<bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer)> realWaitUntil(
    "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
const Real<bool (*)(QWaitCondition *, QMutex *, unsigned long)> realWaitFor("_ZN14QWaitCondition4waitEP6QMutexm");
const Real<void (*)(QWaitCondition *)> realWakeOne("_ZN14QWaitCondition7wakeOneEv");
const Real<void (*)(QWaitCondition *)> realWakeAll("_ZN14QWaitCondition7wakeAllEv");
const Real<void (*)(QReadWriteLock *)> realLockForRead("_ZN14QReadWriteLock11lockForReadEv");
const Real<void (*)(QReadWriteLock *)> realLockForWrite("_ZN14QReadWriteLock12lockForWriteEv");
const Real<bool (*)(QReadWriteLock *)> realTryLockForRead("_ZN14QReadWriteLock14tryLockForReadEv");
const Real<bool (*)(QReadWriteLock *, int)> realTryLockForReadFor("_ZN14QReadWriteLock14tryLockForReadEi");
const Real<bool (*)(QReadWriteLock *)> realTryLockForWrite("_ZN14QReadWriteLock15tryLockForWriteEv");
const Real<bool (*)(QReadWriteLock *, int)> realTryLockForWriteFor("_ZN14QReadWriteLock15tryLockForWriteEi");
const Real<void (*)(QReadWriteLock *)> realRwUnlock("_ZN14QReadWriteLock6unlockEv");
const Real<void (*)(QThread *, QThread::Priority)> realThreadStart("_ZN7QThread5startENS_8PriorityE");
const Real<bool (*)(QThread *, QDeadlineTimer)> realThreadWaitUntil("_ZN7QThread4waitE14QDeadlineTimer");
const Real<bool (*)(QThread *, unsigned long)> realThreadWaitFor("_ZN7QThread4waitEm");
const Real<bool (*)(const QThread *)> realThreadIsFinished("_ZNK7QThread10isFinishedEv");
const Real<bool (*)(const QThread *)> realThreadIsRunning("_ZNK7QThread9isRunningEv");
const Real<int (*)(const ::QByteArray &, QMetaType::Destructor, QMetaType::Constructor, int, QMetaType::TypeFlags,
                   const QMetaObject *)>
    realRegisterType(
        "_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlagsINS_8TypeFlagEEPK11QMetaObject");
const Real<bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *)> realInvokeFunctor(
    "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
const Real<bool (*)(QObject *, const char *, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                    QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                    QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument)>
    realInvokeByName("_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGen"
                     "ericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
const Real<QMetaObject::Connection (*)(const QObject *, void **, const QObject *, void **, QtPrivate::QSlotObjectBase *,
                                       Qt::ConnectionType, const int *, const QMetaObject *)>
    realConnectImpl("_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject");
const Real<void (*)(QObject *, QEvent *, int)> realPostEvent("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
const Real<void (*)(QObject *)> realDeleteLater("_ZN7QObject11deleteLaterEv");
const Real<void (*)(int, Qt::TimerType, const QObject *, QtPrivate::QSlotObjectBase *)> realSingleShot(
    "_ZN6QTimer14singleShotImplEiN2Qt9TimerTypeEPK7QObjectPN9QtPrivate15QSlotObjectBaseE");
const Real<void (*)(QThreadPool *, std::function<void()>, int)> realPoolStart(
    "_ZN11QThreadPool5startESt8functionIFvvEEi");
const Real<bool (*)(QThreadPool *, std::function<void()>)> realPoolTryStart(
    "_ZN11QThreadPool8tryStartESt8functionIFvvEE");
const Real<void (*)(QThreadPool *, QRunnable *, int)> realPoolStartRunnable("_ZN11QThreadPool5startEP9QRunnablei");
const Real<bool (*)(QThreadPool *, QRunnable *)> realPoolTryStartRunnable("_ZN11QThreadPool8tryStartEP9QRunnable");

} // namespace

// ---- locks -------------------------------------------------------------------
// Release before giving a lock or a token away, acquire after taking one.

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    (*realMutexLock)(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    const bool ok = (*realMutexTryLock)(this, timeout);
    if (ok)
        __tsan_acquire(this);
    return ok;
}

void QMutex::unlock() noexcept
{
    __tsan_release(this);
    (*realMutexUnlock)(this);
}

void QSemaphore::acquire(int n)
{
    (*realSemAcquire)(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    const bool ok = (*realSemTryAcquire)(this, n);
    if (ok)
        __tsan_acquire(this);
    return ok;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    const bool ok = (*realSemTryAcquireFor)(this, n, timeout);
    if (ok)
        __tsan_acquire(this);
    return ok;
}

void QSemaphore::release(int n)
{
    __tsan_release(this);
    (*realSemRelease)(this, n);
}

// A wait gives the mutex away and takes it back; a wake hands over to the
// woken thread.
bool QWaitCondition::wait(QMutex *lockedMutex, QDeadlineTimer deadline)
{
    __tsan_read1(this);
    __tsan_release(lockedMutex);
    const bool woken = (*realWaitUntil)(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QMutex *lockedMutex, unsigned long time)
{
    __tsan_read1(this);
    __tsan_release(lockedMutex);
    const bool woken = (*realWaitFor)(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    __tsan_acquire(this);
    return woken;
}

void QWaitCondition::wakeOne()
{
    __tsan_read1(this); // see the destructor's entry in tsan.supp
    __tsan_release(this);
    (*realWakeOne)(this);
}

void QWaitCondition::wakeAll()
{
    __tsan_read1(this); // see the destructor's entry in tsan.supp
    __tsan_release(this);
    (*realWakeAll)(this);
}

void QReadWriteLock::lockForRead()
{
    (*realLockForRead)(this);
    lockedForRead(this);
}

void QReadWriteLock::lockForWrite()
{
    (*realLockForWrite)(this);
    lockedForWrite(this);
}

bool QReadWriteLock::tryLockForRead()
{
    const bool ok = (*realTryLockForRead)(this);
    if (ok)
        lockedForRead(this);
    return ok;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    const bool ok = (*realTryLockForReadFor)(this, timeout);
    if (ok)
        lockedForRead(this);
    return ok;
}

bool QReadWriteLock::tryLockForWrite()
{
    const bool ok = (*realTryLockForWrite)(this);
    if (ok)
        lockedForWrite(this);
    return ok;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    const bool ok = (*realTryLockForWriteFor)(this, timeout);
    if (ok)
        lockedForWrite(this);
    return ok;
}

void QReadWriteLock::unlock()
{
    __tsan_release(heldForWrite(this) ? static_cast<void *>(this) : readKey(this));
    (*realRwUnlock)(this);
}

// ---- threads -----------------------------------------------------------------
// The start is seen by the sanitizer (Qt starts the thread with
// pthread_create); the end is marked as told above.

// Work run by a pool thread (ours, and Qt's image code's, which hands its
// pieces of work over this way and waits for them on a QSemaphore) is
// queued behind the pool's lock: the queueing releases the address of the
// wrapper that carries it, which its run acquires first. The address is the
// key because the run knows it without reading anything the queueing wrote
// (a key kept inside the wrapper would be read before its acquire).
//
// A pool thread runs two kinds of code: Qt's own, which keeps the pool's
// queues and thread lists in containers it grows and frees under the pool's
// lock, and the work handed to it. Qt's accesses are ignored, in the thread
// that queues (a post) as in the pool thread, from the thread's first run
// of work on; the work's own accesses are checked, from the acquire at its
// start to its end, its captures destroyed included. What the work hands
// back goes by what it calls (a semaphore, a queued signal); a waitForDone
// is ordered after the work by Qt itself, which ends the pool's threads
// then and waits for their ends through the C library's wait conditions,
// which the sanitizer sees.
namespace {
// Ends the ignoring as the thread ends (the sanitizer takes an ignore left
// on at a thread's end for a fault).
struct PoolThreadIgnore {
    bool on = false;
    ~PoolThreadIgnore()
    {
        if (on)
            ignoreEnd();
    }
};
thread_local PoolThreadIgnore t_poolThread;

// Around one piece of work on a pool thread: Qt's code ignored outside it,
// the work checked inside it.
struct PoolWork {
    explicit PoolWork(const void *key)
    {
        __tsan_acquire(const_cast<void *>(key));
        if (!t_poolThread.on) {
            t_poolThread.on = true;
            ignoreBegin(); // Qt's code, for the rest of the thread's life
        }
        ignoreEnd();
    }
    ~PoolWork() { ignoreBegin(); }
    PoolWork(const PoolWork &) = delete;
    PoolWork &operator=(const PoolWork &) = delete;
};

struct PoolRun
{
    std::function<void()> run;
    void operator()()
    {
        PoolWork work(this);
        run();
        run = nullptr; // the captures go with the work
    }
};

// A runnable handed to a pool runs inside one of these, which deletes it
// after its run when it deletes itself (the pool deletes the carrier).
class PoolRunnable final : public QRunnable
{
public:
    explicit PoolRunnable(QRunnable *inner) : inner(inner) { setAutoDelete(true); }
    void run() override
    {
        PoolWork work(this);
        const bool deleteInner = inner->autoDelete();
        inner->run();
        if (deleteInner)
            delete inner;
    }

private:
    QRunnable *inner;
};

// Too big to be kept inside the std::function: it lives on the heap, and
// moving the std::function moves its pointer, so the address holds.
std::function<void()> poolRun(std::function<void()> fn)
{
    std::function<void()> wrapped = PoolRun{std::move(fn)};
    __tsan_release(wrapped.target<PoolRun>());
    return wrapped;
}

QRunnable *poolRunnable(QRunnable *inner)
{
    auto *wrapped = new PoolRunnable(inner);
    __tsan_release(wrapped);
    return wrapped;
}
} // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    std::function<void()> wrapped = poolRun(std::move(functionToRun));
    QtPosting posting;
    (*realPoolStart)(this, std::move(wrapped), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    std::function<void()> wrapped = poolRun(std::move(functionToRun));
    QtPosting posting;
    return (*realPoolTryStart)(this, std::move(wrapped));
}

// (A runnable handed over this way cannot be taken back with tryTake or
// cancel: the pool holds its carrier. None of our code takes one back.)
void QThreadPool::start(QRunnable *runnable, int priority)
{
    if (!runnable) {
        (*realPoolStartRunnable)(this, runnable, priority);
        return;
    }
    QRunnable *wrapped = poolRunnable(runnable);
    QtPosting posting;
    (*realPoolStartRunnable)(this, wrapped, priority);
}

bool QThreadPool::tryStart(QRunnable *runnable)
{
    if (!runnable)
        return (*realPoolTryStartRunnable)(this, runnable);
    QRunnable *wrapped = poolRunnable(runnable);
    bool started;
    {
        QtPosting posting;
        started = (*realPoolTryStartRunnable)(this, wrapped);
    }
    if (!started) {
        wrapped->setAutoDelete(false);
        delete wrapped; // the runnable stays the caller's, as it was not taken
    }
    return started;
}


void QThread::start(Priority priority)
{
    if (!property("orvaneTsanEnd").isValid()) {
        setProperty("orvaneTsanEnd", true);
        QObject::connect(this, &QThread::finished, [t = this]() { g_endMarks.setLocalData(new ThreadEndMark{t}); });
    }
    (*realThreadStart)(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    const bool ended = (*realThreadWaitUntil)(this, deadline);
    if (ended)
        g_keys->acquire(this, kThreadEnd);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    const bool ended = (*realThreadWaitFor)(this, time);
    if (ended)
        g_keys->acquire(this, kThreadEnd);
    return ended;
}

bool QThread::isFinished() const
{
    const bool finished = (*realThreadIsFinished)(this);
    if (finished)
        g_keys->acquire(this, kThreadEnd);
    return finished;
}

bool QThread::isRunning() const
{
    const bool running = (*realThreadIsRunning)(this);
    if (!running)
        g_keys->acquire(this, kThreadEnd);
    return running;
}

// ---- queued calls and posted events --------------------------------------------

int QMetaType::registerNormalizedType(const ::QByteArray &normalizedTypeName, Destructor destructor,
                                      Constructor constructor, int size, QMetaType::TypeFlags flags,
                                      const QMetaObject *metaObject)
{
    return (*realRegisterType)(normalizedTypeName, destructor, wrapCopy(constructor), size, flags, metaObject);
}

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    if (!object || !slot)
        return (*realInvokeFunctor)(object, slot, type, ret);
    std::unique_ptr<char> back;
    if (type == Qt::BlockingQueuedConnection)
        back.reset(new char(0));
    auto *call = new HandedCall(slot, back.get());
    __tsan_release(call);
    bool ok;
    if (queuedTo(object, type)) {
        QtPosting posting;
        ok = (*realInvokeFunctor)(object, call, type, ret);
    } else {
        ok = (*realInvokeFunctor)(object, call, type, ret);
    }
    if (back)
        __tsan_acquire(back.get());
    return ok;
}

// A functor run by a single-shot timer in the receiver's thread (queued
// there right away for no delay) travels like one handed to invokeMethod.
void QTimer::singleShotImpl(int msec, Qt::TimerType timerType, const QObject *receiver,
                            QtPrivate::QSlotObjectBase *slotObj)
{
    QtPrivate::QSlotObjectBase *call = slotObj ? new HandedCall(slotObj, nullptr) : nullptr;
    if (call)
        __tsan_release(call);
    QtPosting posting;
    (*realSingleShot)(msec, timerType, receiver, call);
}

// A member invoked by name: queued to the object's thread, it is keyed on the
// object. (A blocking call's return is not modelled.)
bool QMetaObject::invokeMethod(QObject *obj, const char *member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
                               QGenericArgument val3, QGenericArgument val4, QGenericArgument val5,
                               QGenericArgument val6, QGenericArgument val7, QGenericArgument val8,
                               QGenericArgument val9)
{
    if (!obj || !queuedTo(obj, type))
        return (*realInvokeByName)(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
    g_keys->release(obj, kQueuedCall);
    QtPosting posting;
    return (*realInvokeByName)(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    if (event)
        __tsan_release(event);
    QtPosting posting;
    (*realPostEvent)(receiver, event, priority);
}

void QObject::deleteLater()
{
    g_keys->release(this, kDeferredDelete);
    QtPosting posting;
    (*realDeleteLater)(this);
}

QMetaObject::Connection QObject::connectImpl(const QObject *sender, void **signal, const QObject *receiver,
                                             void **slotPtr, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                             const int *types, const QMetaObject *senderMetaObject)
{
    return (*realConnectImpl)(sender, signal, receiver, slotPtr, slot ? new ConnectedSlot(slot) : nullptr, type, types,
                              senderMetaObject);
}
