/*
 * Routes trace-file work to a BLF or ASC object chosen by the name's suffix: m_mode 0 uses the BLF
 * object, 1 the ASC object, and -1 neither. Writing goes through write, which also flushes the
 * active writer once at least kFlushIntervalMs has passed on the steady clock. Each read's count
 * passes through readResult, which records a negative count in m_readFailed for notTraceFile.
 */
#include "traffic/QUserTraceFile.h"

#include <QDebug>

namespace {
constexpr qint64 kFlushIntervalMs = 1000;
}

QUserTraceFile::QUserTraceFile() : m_lastFlushMs(getSteadyMs()) {}

// Members go in reverse order: the BLF object (closing its file and
// unloading the library), then the ASC object (closing with its end line).
QUserTraceFile::~QUserTraceFile() = default;

int QUserTraceFile::modeOf(const QString &name) const
{
    // Only the last four characters count, compared case-sensitively: "a.BLF" gives -1.
    const QString suffix = name.right(4);
    if (suffix == QLatin1String(".blf"))
        return 0;
    if (suffix == QLatin1String(".asc"))
        return 1;
    return -1;
}

bool QUserTraceFile::modeFromName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // m_mode is overwritten even for an unknown suffix, so a later write or close then does
    // nothing and returns false.
    m_mode = modeOf(name);
    return m_mode != -1;
}

bool QUserTraceFile::fileCreate(const QString &name)
{
    if (!modeFromName(name)) {
        qDebug().noquote() << QStringLiteral("Trace File(%1) Creat Fail,Format Not Support...").arg(name);
        return false;
    }
    if (m_mode == 1)
        return m_asc.fileCreate(name);
    return m_blf.fileCreate(name);
}

bool QUserTraceFile::write(const QUserCanMsg &msg)
{
    bool ok = false;
    if (m_mode == 1)
        ok = m_asc.write(msg);
    else if (m_mode == 0)
        ok = m_blf.write(msg);
    // Example: last flush at 5000 ms, now 6000 ms gives 1000, which flushes and moves the mark; at
    // 5999 ms nothing is flushed.
    if (getElapsedMs(m_lastFlushMs) >= kFlushIntervalMs) {
        bool flushed = true;
        if (m_mode == 0)
            flushed = m_blf.flush();
        else if (m_mode == 1)
            flushed = m_asc.flush();
        // The mark moves even after a failed flush, so the next attempt waits another interval.
        m_lastFlushMs = getSteadyMs();
        if (!flushed)
            ok = false;
    }
    return ok;
}

qint64 QUserTraceFile::framesFlushed() const
{
    if (m_mode == 0)
        return qint64(m_blf.framesFlushed());
    if (m_mode == 1)
        return qint64(m_asc.framesFlushed());
    return 0;
}

bool QUserTraceFile::close()
{
    if (m_mode == 0)
        return m_blf.close();
    if (m_mode == 1)
        return m_asc.close();
    return false;
}

// With mode -1 this asks the ASC object.
bool QUserTraceFile::readerOpen() const { return m_mode == 0 ? m_blf.isOpen() : m_asc.isOpen(); }

int QUserTraceFile::readResult(int n)
{
    if (n < 0)
        m_readFailed = true;
    return n;
}

qint64 QUserTraceFile::damagedCount() const
{
    if (m_mode == 0)
        return qint64(m_blf.damagedPlaces()) + qint64(m_blf.badIdentifiers());
    if (m_mode == 1)
        return m_asc.damagedLines();
    return 0;
}

bool QUserTraceFile::notTraceFile() const { return m_readFailed || (m_mode == 1 && m_asc.notTraceFile()); }

int QUserTraceFile::fileReadPart(const QString &name, QList<QUserCanMsg> &frames, int maxCount)
{
    if (!modeFromName(name)) {
        qDebug().noquote() << QStringLiteral("Trace File(%1) Read Fail,Format Not Support...").arg(name);
        m_readFailed = true;
        return -2;
    }
    // Reset only when no file is open yet, so a failure in an earlier batch of the same file stays
    // recorded.
    if (!readerOpen())
        m_readFailed = false; // a new file
    if (m_mode == 1)
        return readResult(m_asc.fileReadPart(name, frames, maxCount));
    return readResult(m_blf.fileReadPart(name, frames, maxCount));
}

int QUserTraceFile::fileReadPartRaw(const QString &name, QUserCanMsgRaw *frames, int maxCount)
{
    if (!modeFromName(name)) {
        qDebug().noquote() << QStringLiteral("Trace File(%1) Read Fail,Format Not Support...").arg(name);
        m_readFailed = true;
        return -2;
    }
    // The ASC format has no raw path; -3 leaves m_readFailed as it was.
    if (m_mode != 0)
        return -3;
    if (!readerOpen())
        m_readFailed = false;
    return readResult(m_blf.fileReadPartRaw(name, frames, maxCount));
}

bool QUserTraceFile::rawReadable(const QString &name) { return name.right(4) == QLatin1String(".blf"); }

int QUserTraceFile::fileRead(const QString &name, QList<QUserCanMsg> &frames)
{
    if (!modeFromName(name)) {
        qDebug().noquote() << QStringLiteral("Trace File(%1) Read Fail,Format Not Support...").arg(name);
        m_readFailed = true;
        return -2;
    }
    // A whole-file read always starts afresh, so the flag is reset unconditionally.
    m_readFailed = false;
    if (m_mode == 1)
        return readResult(m_asc.fileRead(name, frames));
    return readResult(m_blf.fileRead(name, frames));
}
