/*
 * Checks values read back from settings files against their ranges, logs each refusal, and tells a
 * listener once per file and key. Every refusal passes through refusedLog, which always writes the
 * log line but calls the listener only for a source and key pair it has not yet told;
 * setRefusedListener empties that record. Reads of the stores are forwarded to a watcher that is
 * kept under a mutex, with an atomic flag beside it.
 */
#include "core/QUserSettingRange.h"

#include "core/QUserLogLine.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <atomic>

namespace settingrange {

namespace {

QMutex watchMutex;
ReadWatch watcher;
// Mirrors whether watcher is set, so readNote can return without taking watchMutex while no watch
// is set; readWatchSet updates both under the mutex.
std::atomic<bool> watching{false};

QMutex refusedMutex;
std::atomic<RefusedListener> refusedListener{nullptr};
QSet<QString> &refusedTold()
{
    static QSet<QString> told;
    return told;
}

} // namespace

void refusedLog(const QString &source, const QString &key, const QString &text, const QString &range,
                const QString &taken)
{
    logLine(QStringLiteral("警告:配置<%1>的<%2>值<%3>不在%4之内,使用%5...").arg(source, key, text, range, taken));
    const RefusedListener listener = refusedListener.load();
    if (!listener)
        return;
    {
        // Once per key of a file and process: every window that reads it
        // again finds the same value.
        QMutexLocker lock(&refusedMutex);
        const QString id = source + QLatin1Char('\n') + key;
        if (refusedTold().contains(id))
            return;
        refusedTold().insert(id);
    }
    // Called after the lock is released, so the listener runs without refusedMutex held.
    listener(Refusal{source, key, text, range, taken});
}

void setRefusedListener(RefusedListener listener)
{
    QMutexLocker lock(&refusedMutex);
    refusedTold().clear();
    refusedListener = listener;
}

int64_t bounded(const QString &source, const QString &key, const QString &text, int64_t lo, int64_t hi,
                int64_t def)
{
    bool ok = false;
    // ok is false for empty text, non-digits or a number beyond qlonglong. For example, "40" with
    // the range [1,32] is refused and def is returned.
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (ok && v >= lo && v <= hi)
        return v;
    refusedLog(source, key, text, QStringLiteral("[%1,%2]").arg(lo).arg(hi), QStringLiteral("默认值%1").arg(def));
    return def;
}

int boundedInt(const QString &source, const QString &key, const QString &text, int lo, int hi, int def)
{
    // The narrowing keeps the value, since the result is either in [lo, hi] or def, and all three
    // are ints.
    return int(bounded(source, key, text, lo, hi, def));
}

QByteArray splitterState(const QString &source, const QString &key, const QByteArray &state)
{
    // Marker 0xff, version, then the size list: a count and one 32-bit
    // integer per section, all big-endian. A state of another form the
    // framework refuses before it reads the list.
    if (state.size() < 12)
        return state;
    const auto word = [&state](int at) {
        const auto *b = reinterpret_cast<const uchar *>(state.constData() + at);
        return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    };
    if (word(0) != 0xffu)
        return state;
    // Widened so 12 + 4 * count cannot overflow. A 12-byte state claiming 3 sections needs 24
    // bytes, so it is refused and the log line gives "[0,0]".
    const quint64 count = word(8);
    if (12 + 4 * count <= quint64(state.size()))
        return state;
    refusedLog(source, key, QStringLiteral("%1个分段").arg(count),
               QStringLiteral("[0,%1]个分段").arg((state.size() - 12) / 4), QStringLiteral("默认布局"));
    return QByteArray();
}

void readWatchSet(const ReadWatch &watch)
{
    QMutexLocker lock(&watchMutex);
    watcher = watch;
    watching = bool(watch);
}

void readNote(const QString &source, const QString &key)
{
    if (!watching.load(std::memory_order_relaxed))
        return;
    QMutexLocker lock(&watchMutex);
    // A false watching lets readNote skip the lock; a true one is checked again here, under the
    // lock, through watcher itself.
    if (watcher)
        watcher(source, key);
}

} // namespace settingrange
