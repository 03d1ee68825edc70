// The thread sanitizer stage's view of Qt's hand-overs (TsanQtSync.cpp):
// data handed from one thread to another by what hands nothing over (a
// direct call, a signal that no receiver gets queued, two read locks) is
// reported as a race, and data handed over by a queued signal, a queued or
// blocking call, a posted event, a lock or a thread's end is not. Each case
// runs in a child process, whose sanitizer output the test reads: a race
// there must not end this program (the stage halts on the first report).
//
// Only the sanitizer build (build-tsan) can show any of this; elsewhere the
// tests say so and are skipped.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/GiveUp.h"
#include "tests/support/WaitUntil.h"

#if defined(__SANITIZE_THREAD__)
#define ORVANE_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANE_TSAN_BUILD 1
#endif
#endif

struct Payload {
    int values[8] = {};
};
Q_DECLARE_METATYPE(Payload)

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void fired(int n);
    void carried(Payload p);
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    std::function<void()> onMark;
    std::function<void(int)> onFired;
    std::function<void()> onEvent;

public slots:
    void mark()
    {
        if (onMark)
            onMark();
    }
    void takeFired(int n)
    {
        if (onFired)
            onFired(n);
    }

protected:
    void customEvent(QEvent *) override
    {
        if (onEvent)
            onEvent();
    }
};

namespace {

volatile int g_sink;

// What a case run in a child left: how it ended and what it wrote to stderr
// (the sanitizer's reports go there).
struct Seen {
    child::Outcome end;
    std::string err;

    bool raced() const { return err.find("WARNING: ThreadSanitizer: data race") != std::string::npos; }
    bool quiet() const { return err.find("ThreadSanitizer") == std::string::npos; }
};

[[maybe_unused]] int threadCount()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

Seen runCase(const std::function<int()> &body)
{
    Seen s;
    char path[] = "/tmp/orvane-tsan-case-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return s;
    s.end = child::run([&] {
        dup2(fd, 2);
        return body();
    });
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.err.append(buf, size_t(n));
    close(fd);
    unlink(path);
    return s;
}

// The GUI thread's side of a case: it turns its event loop, with a call of
// its own queued every turn (a GUI thread is never without events), while
// the worker runs on a thread of its own, until the worker says it is done
// through a flag that orders nothing. Then `after` runs on this thread, in
// the next of those calls, as a GUI reads what a worker left in a later
// event; the worker is joined last.
int withWorker(const std::function<void(std::atomic<bool> &done)> &worker, const std::function<int()> &after)
{
    Receiver self;
    std::atomic<bool> done{false};
    std::thread t([&] { worker(done); });
    const auto turn = [&] {
        QMetaObject::invokeMethod(&self, [] {}, Qt::QueuedConnection);
        return done.load(std::memory_order_relaxed);
    };
    int r = 90;
    if (testsupport::waitUntil(turn, 20000)) {
        bool ran = false;
        QMetaObject::invokeMethod(&self, [&] {
            r = after();
            ran = true;
        }, Qt::QueuedConnection);
        if (!testsupport::waitUntil([&] { return ran; }, 20000))
            r = 91;
    }
    t.join();
    return r;
}

// ---- what hands nothing over ----------------------------------------------------

int directInvoke()
{
    int *value = new int(0);
    Receiver here;
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            *value = 42;
            QMetaObject::invokeMethod(&here, [&] { done.store(true, std::memory_order_relaxed); },
                                      Qt::DirectConnection);
        },
        [&] {
            g_sink = *value;
            return 0;
        });
    delete value;
    return r;
}

int directInvokeByName()
{
    int *value = new int(0);
    Receiver here;
    std::atomic<bool> *flag = nullptr;
    here.onMark = [&] { flag->store(true, std::memory_order_relaxed); };
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            flag = &done;
            *value = 42;
            QMetaObject::invokeMethod(&here, "mark", Qt::DirectConnection);
        },
        [&] {
            g_sink = *value;
            return 0;
        });
    delete value;
    return r;
}

int signalWithoutReceiver()
{
    int *value = new int(0);
    Emitter e;
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            *value = 42;
            emit e.fired(1);
            done.store(true, std::memory_order_relaxed);
        },
        [&] {
            g_sink = *value;
            return 0;
        });
    delete value;
    return r;
}

int signalToDirectReceiver()
{
    int *value = new int(0);
    Emitter e;
    Receiver here; // lives in this thread, but the connection is direct
    std::atomic<bool> *flag = nullptr;
    QObject::connect(&e, &Emitter::fired, &here, [&] { flag->store(true, std::memory_order_relaxed); },
                     Qt::DirectConnection);
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            flag = &done;
            *value = 42;
            emit e.fired(1);
        },
        [&] {
            g_sink = *value;
            return 0;
        });
    delete value;
    return r;
}

int writesUnderReadLocks()
{
    int *value = new int(0);
    QReadWriteLock lock;
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            lock.lockForRead();
            *value = 42;
            lock.unlock();
            done.store(true, std::memory_order_relaxed);
        },
        [&] {
            lock.lockForRead();
            *value = 43;
            lock.unlock();
            return 0;
        });
    delete value;
    return r;
}

// Two emissions of one signal queued here, the worker writing between them;
// this thread's event loop turns only once both were made, so the first
// delivery runs after the second emission began. slot(n) runs for each.
int twoEmissions(const std::function<void()> &before, const std::function<void()> &between,
                 const std::function<void(int)> &slot)
{
    Emitter e;
    Receiver here;
    int delivered = 0;
    QObject::connect(&e, &Emitter::fired, &here, [&](int n) {
        slot(n);
        ++delivered;
    });
    std::atomic<bool> done{false};
    std::thread t([&] {
        before();
        emit e.fired(1);
        between();
        emit e.fired(2);
        done.store(true, std::memory_order_relaxed);
    });
    int r = 0;
    if (!testsupport::waitUntilReal([&] { return done.load(std::memory_order_relaxed); }, 20000))
        r = 90;
    else if (!testsupport::waitUntil([&] { return delivered == 2; }, 20000))
        r = 91;
    t.join();
    return r;
}

// Written between the emissions, read by the first delivery: the first
// emission handed it nothing.
int writeBetweenTwoEmissions()
{
    int *value = new int(0);
    const int r = twoEmissions([] {}, [&] { *value = 42; },
                               [&](int n) {
                                   if (n == 1)
                                       g_sink = *value;
                               });
    delete value;
    return r;
}

// A worker writes an element of our container, without a lock and through
// a pointer it was given, while the owning thread grows the container:
// Qt's growth (inside QtCore) moves the elements and frees the old storage
// under the worker's write.
int writtenWhileGrown(const std::function<void()> &write, const std::function<void()> &grow)
{
    std::atomic<bool> written{false};
    std::thread t([&] {
        write();
        written.store(true, std::memory_order_relaxed);
    });
    const bool ok = testsupport::waitUntilReal([&] { return written.load(std::memory_order_relaxed); }, 20000);
    if (ok)
        grow();
    t.join();
    return ok ? 0 : 90;
}

int listElementWrittenWhileGrown()
{
    QList<int> list{1, 2, 3, 4};
    int *element = &list[2];
    const int *const before = &list.at(0);
    return writtenWhileGrown([&] { *element = 7; },
                             [&] {
                                 for (int i = 0; i < 100000 && &list.at(0) == before; ++i)
                                     list.append(i);
                             });
}

int byteArrayWrittenWhileGrown()
{
    QByteArray bytes(16, '\0');
    char *byte = bytes.data() + 3;
    const char *const before = bytes.constData();
    return writtenWhileGrown([&] { *byte = 'x'; },
                             [&] {
                                 for (int i = 0; i < 100000 && bytes.constData() == before; ++i)
                                     bytes.append("0123456789abcdef");
                             });
}

// A wait condition of ours destroyed, with the object holding it, after a
// worker woke it, with nothing ordering the two.
int waitConditionGoneAfterAWake()
{
    struct Holder {
        QWaitCondition woken;
    };
    auto *holder = new Holder;
    std::atomic<bool> done{false};
    std::thread t([&] {
        holder->woken.wakeAll();
        done.store(true, std::memory_order_relaxed);
    });
    const bool ok = testsupport::waitUntilReal([&] { return done.load(std::memory_order_relaxed); }, 20000);
    if (ok)
        delete holder;
    t.join();
    return ok ? 0 : 90;
}

// The ways of handing work to Qt's thread pool: a function or a runnable of
// ours, queued or tried.
enum class PoolEntry { Start, StartRunnable, TryStart, TryStartRunnable };

class RunnableOf : public QRunnable
{
public:
    explicit RunnableOf(std::function<void()> body) : body(std::move(body)) {}
    void run() override { body(); }

private:
    std::function<void()> body;
};

bool handToPool(QThreadPool &pool, PoolEntry entry, std::function<void()> work)
{
    switch (entry) {
    case PoolEntry::Start:
        pool.start(std::move(work));
        return true;
    case PoolEntry::StartRunnable:
        pool.start(new RunnableOf(std::move(work)));
        return true;
    case PoolEntry::TryStart:
        return pool.tryStart(std::move(work));
    case PoolEntry::TryStartRunnable: {
        auto *r = new RunnableOf(std::move(work));
        if (pool.tryStart(r))
            return true;
        delete r;
        return false;
    }
    }
    return false;
}

// A pool of one thread that has run a piece of work already: the work
// handed to it next runs on a thread the model knows as the pool's.
struct OnePool {
    QThreadPool pool;
    OnePool()
    {
        pool.setMaxThreadCount(1);
        pool.start([] {});
        pool.waitForDone();
    }
};

// Work on Qt's thread pool and this thread write one heap int, the work
// telling its end by a flag that orders nothing.
int poolWorkRace(PoolEntry entry)
{
    int *value = new int(0);
    std::atomic<bool> done{false};
    int r = 0;
    {
        OnePool one;
        if (!handToPool(one.pool, entry, [&] {
                *value = 42;
                done.store(true, std::memory_order_relaxed);
            }))
            r = 92;
        else if (!testsupport::waitUntilReal([&] { return done.load(std::memory_order_relaxed); }, 20000))
            r = 90;
        else
            *value = 43;
    }
    delete value;
    return r;
}

// ---- what hands over ------------------------------------------------------------

int queuedSignal()
{
    qRegisterMetaType<Payload>();
    int *value = new int(0);
    Emitter e;
    Receiver here;
    int got = 0;
    Payload carried;
    QObject::connect(&e, &Emitter::fired, &here, [&](int n) { got = n + *value; });
    QObject::connect(&e, &Emitter::carried, &here, [&](Payload p) { carried = p; });
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            *value = 42;
            Payload p;
            for (int i = 0; i < 8; ++i)
                p.values[i] = i + 1;
            emit e.carried(p);
            emit e.fired(1);
            done.store(true, std::memory_order_relaxed);
        },
        [&] {
            return testsupport::waitUntil([&] { return got == 43 && carried.values[7] == 8; }) ? 0 : 1;
        });
    delete value;
    return r;
}

int queuedSignalByName()
{
    int *value = new int(0);
    Emitter e;
    Receiver here;
    int got = 0;
    here.onFired = [&](int n) { got = n + *value; };
    QObject::connect(&e, SIGNAL(fired(int)), &here, SLOT(takeFired(int)));
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            *value = 42;
            emit e.fired(1);
            done.store(true, std::memory_order_relaxed);
        },
        [&] { return testsupport::waitUntil([&] { return got == 43; }) ? 0 : 1; });
    delete value;
    return r;
}

int queuedInvoke()
{
    int *value = new int(0);
    Receiver here;
    int got = 0;
    here.onMark = [&] { got = *value; };
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            *value = 42;
            QMetaObject::invokeMethod(&here, [&] { got += *value; }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(&here, "mark", Qt::QueuedConnection);
            done.store(true, std::memory_order_relaxed);
        },
        [&] { return testsupport::waitUntil([&] { return got == 42; }) ? 0 : 1; });
    delete value;
    return r;
}

int singleShotFunctor()
{
    int *value = new int(0);
    Receiver here;
    int got = 0;
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            *value = 42;
            QTimer::singleShot(0, &here, [&] { got = *value; });
            done.store(true, std::memory_order_relaxed);
        },
        [&] { return testsupport::waitUntil([&] { return got == 42; }) ? 0 : 1; });
    delete value;
    return r;
}

int blockingInvoke()
{
    int *value = new int(0);
    int *answer = new int(0);
    Receiver here;
    int returned = 0;
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            *value = 42;
            QMetaObject::invokeMethod(
                &here,
                [&] {
                    *answer = *value + 1;
                    return *answer;
                },
                Qt::BlockingQueuedConnection, &returned);
            g_sink = *answer;
            done.store(true, std::memory_order_relaxed);
        },
        [&] { return returned == 43 ? 0 : 1; });
    delete value;
    delete answer;
    return r;
}

int postedEvent()
{
    int *value = new int(0);
    Receiver here;
    int got = 0;
    here.onEvent = [&] { got = *value; };
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            *value = 42;
            QCoreApplication::postEvent(&here, new QEvent(QEvent::User));
            done.store(true, std::memory_order_relaxed);
        },
        [&] { return testsupport::waitUntil([&] { return got == 42; }) ? 0 : 1; });
    delete value;
    return r;
}

int lockedHandOver()
{
    int *value = new int(0);
    QMutex mutex;
    QReadWriteLock rw;
    const int r = withWorker(
        [&](std::atomic<bool> &done) {
            mutex.lock();
            *value = 42;
            mutex.unlock();
            rw.lockForWrite();
            *value += 1;
            rw.unlock();
            done.store(true, std::memory_order_relaxed);
        },
        [&] {
            QMutexLocker hold(&mutex);
            rw.lockForRead();
            const int seen = *value;
            rw.unlock();
            return seen == 43 ? 0 : 1;
        });
    delete value;
    return r;
}

// Each of two emissions of one signal hands its delivery what was written
// before it, the first delivery running after the second emission began.
int twoEmissionsEachHandOver()
{
    int *first = new int(0);
    int *second = new int(0);
    int got = 0;
    const int r = twoEmissions([&] { *first = 1; }, [&] { *second = 2; },
                               [&](int n) { got += n == 1 ? *first : 10 * *second; });
    delete first;
    delete second;
    return r != 0 ? r : got == 21 ? 0 : 1;
}

class Leftover : public QObject
{
public:
    explicit Leftover(int *value) : value(value) {}
    ~Leftover() override { *value += 1; }

private:
    int *value;
};

class WritingThread : public QThread
{
public:
    int *early = nullptr;
    int *value = nullptr;

protected:
    void run() override
    {
        *early = 7;
        *value = 42;
        (new Leftover(value))->deleteLater(); // deleted as the thread ends
    }
};

int threadEnd()
{
    int *early = new int(0);
    int *value = new int(0);
    WritingThread t;
    t.early = early;
    t.value = value;
    Receiver here;
    int seenInSlot = 0;
    // finished() is emitted by Qt's own code in the ending thread and
    // queued here.
    QObject::connect(&t, &QThread::finished, &here, [&] { seenInSlot = *early; });
    t.start();
    if (!testsupport::waitUntil([&] { return seenInSlot != 0; }, 20000))
        return 90;
    if (!t.wait(20000))
        return 91;
    const int seen = *value;
    delete early;
    delete value;
    return seenInSlot == 7 && seen == 43 ? 0 : 1;
}

// What this thread wrote before the work was handed to the pool reaches the
// work, and what the work wrote comes back by the semaphore it releases;
// the captures are copies, destroyed on the pool's thread. Queued work is
// queued while the pool's thread is busy with other work: it takes the
// next piece from its queue without a wait, with nothing the sanitizer
// sees between the queueing and the run (a try only starts on an idle
// thread).
int poolWorkHandOver(PoolEntry entry)
{
    int *value = new int(0);
    int seen = 0;
    {
        QSemaphore ended; // outlives the pool, which waits for the work's end
        OnePool one;
        std::atomic<bool> go{true};
        if (entry == PoolEntry::Start || entry == PoolEntry::StartRunnable) {
            go = false;
            std::atomic<bool> *busyUntil = &go;
            one.pool.start([busyUntil] {
                while (!busyUntil->load(std::memory_order_relaxed))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        }
        *value = 42;
        if (!handToPool(one.pool, entry, [value, &ended] {
                *value += 1;
                ended.release();
            }))
            return 92;
        go.store(true, std::memory_order_relaxed);
        if (!ended.tryAcquire(1, 20000))
            return 90;
        seen = *value;
        *value += 1;
    }
    delete value;
    return seen == 43 ? 0 : 1;
}

// A waitForDone that finds the pool idle already hands back what the work
// did (Qt ends the pool's threads in it and waits for their ends).
int poolIdleBeforeTheWait()
{
    int *value = new int(0);
    OnePool one;
    std::atomic<bool> done{false};
    one.pool.start([&] {
        *value = 42;
        done.store(true, std::memory_order_relaxed);
    });
    if (!testsupport::waitUntilReal(
            [&] { return done.load(std::memory_order_relaxed) && one.pool.activeThreadCount() == 0; }, 20000))
        return 90;
    one.pool.waitForDone();
    const int seen = *value;
    delete value;
    return seen == 42 ? 0 : 1;
}

class TsanHarness : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if !defined(ORVANE_TSAN_BUILD)
        GTEST_SKIP() << "the harness of the thread sanitizer can only be seen at work in its build (build-tsan)";
#else
        // The cases run with the stage's options: without its suppressions
        // of Qt's own doings, the hand-overs would be reported with them.
        const char *options = std::getenv("TSAN_OPTIONS");
        ASSERT_TRUE(options && std::strstr(options, "tests/support/tsan.supp"))
            << "run with the TSAN_OPTIONS of scripts/test.sh (suppressions=<tree>/tests/support/tsan.supp)";
        // A child of a process with more threads cannot start threads under
        // the sanitizer.
        ASSERT_EQ(threadCount(), 1) << "the children are forked from this process, which must have no other thread";
#endif
    }

    static void expectReported(const Seen &s)
    {
        EXPECT_TRUE(s.end.exited) << s.end.describe();
        EXPECT_TRUE(s.raced()) << s.err;
        EXPECT_NE(s.err.find("TsanHarnessTest.cpp"), std::string::npos) << s.err;
    }
    static void expectQuiet(const Seen &s)
    {
        EXPECT_TRUE(s.end.exitedWith(0)) << s.end.describe() << "\n" << s.err;
        EXPECT_TRUE(s.quiet()) << s.err;
    }
};

} // namespace

TEST_F(TsanHarness, DirectInvokeHandsNothingOver)
{
    expectReported(runCase(directInvoke));
    expectReported(runCase(directInvokeByName));
}

TEST_F(TsanHarness, SignalWithoutQueuedReceiverHandsNothingOver)
{
    expectReported(runCase(signalWithoutReceiver));
    expectReported(runCase(signalToDirectReceiver));
}

TEST_F(TsanHarness, ReadLocksDoNotOrderTheirHolders)
{
    expectReported(runCase(writesUnderReadLocks));
}

TEST_F(TsanHarness, QueuedSignalHandsOverOnlyWhatItsOwnEmissionDid)
{
    expectReported(runCase(writeBetweenTwoEmissions));
    expectQuiet(runCase(twoEmissionsEachHandOver));
}

// What Qt does inside QtCore to our containers is not left unchecked: an
// element written while its storage moves is reported.
TEST_F(TsanHarness, ContainerGrownUnderAnUnlockedWriteIsReported)
{
    expectReported(runCase(listElementWrittenWhileGrown));
    expectReported(runCase(byteArrayWrittenWhileGrown));
}

// Qt's own wait conditions are left alone by name; ours are not.
TEST_F(TsanHarness, OurWaitConditionGoneUnderAWakeIsReported)
{
    expectReported(runCase(waitConditionGoneAfterAWake));
}

TEST_F(TsanHarness, QueuedSignalHandsOverItsEmittersData)
{
    expectQuiet(runCase(queuedSignal));
    expectQuiet(runCase(queuedSignalByName));
}

TEST_F(TsanHarness, QueuedAndBlockingCallsHandOver)
{
    expectQuiet(runCase(queuedInvoke));
    expectQuiet(runCase(singleShotFunctor));
    expectQuiet(runCase(blockingInvoke));
}

TEST_F(TsanHarness, PostedEventHandsOver)
{
    expectQuiet(runCase(postedEvent));
}

TEST_F(TsanHarness, LocksHandOver)
{
    expectQuiet(runCase(lockedHandOver));
}

// Qt's own doings on its pool threads are ignored; the work run there is not.
// Qt's own doings on its pool threads are ignored; the work run there is
// not, however it was handed over.
TEST_F(TsanHarness, PoolWorkIsCheckedAndHandsOver)
{
    const struct {
        const char *name;
        PoolEntry entry;
    } entries[] = {{"start", PoolEntry::Start},
                   {"start of a runnable", PoolEntry::StartRunnable},
                   {"tryStart", PoolEntry::TryStart},
                   {"tryStart of a runnable", PoolEntry::TryStartRunnable}};
    for (const auto &e : entries) {
        SCOPED_TRACE(e.name);
        expectReported(runCase([&] { return poolWorkRace(e.entry); }));
        expectQuiet(runCase([&] { return poolWorkHandOver(e.entry); }));
    }
    expectQuiet(runCase(poolIdleBeforeTheWait));
}

TEST_F(TsanHarness, ThreadEndHandsOverEverythingTheThreadDid)
{
    expectQuiet(runCase(threadEnd));
}

#include "TsanHarnessTest.moc"
