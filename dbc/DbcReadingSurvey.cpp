/*
 * Reads a DBC file again in each reading other than the one in use and scores every such reading
 * against the texts already loaded. run() builds the in-use text list once with texts(), reloads
 * the file per encoding through DbcKemsigLoad, and passes each result to compare(), which walks
 * both lists position by position. A reading that fails to load is still listed, as a default
 * Reading with loaded false.
 */
#include "dbc/DbcReadingSurvey.h"

#include "dbc/DbcKemsigLoad.h"

#include <cstring>

namespace DbcReadingSurvey {

const Reading *Survey::find(int encoding) const
{
    for (const Reading &r : readings)
        if (r.encoding == encoding)
            return &r;
    return nullptr;
}

// The order is each message's name and comment, then for each of its signals the name, unit,
// comment and value descriptions in map order; compare() matches texts by position, so both lists
// must be built by this function.
QStringList texts(const QVector<QUserDbcMsg> &messages)
{
    QStringList out;
    for (const QUserDbcMsg &m : messages) {
        out << m.strName << m.strComment;
        for (const QUserDbcSignal &s : m.vSignals) {
            out << s.strName << s.unit << s.strComment;
            for (auto it = s.valDesPair.constBegin(); it != s.valDesPair.constEnd(); ++it)
                out << it.value();
        }
    }
    return out;
}

Reading compare(int encoding, const DbcLoadReport &report, const QStringList &inUse,
                const QVector<QUserDbcMsg> &other)
{
    Reading r;
    r.encoding = encoding;
    r.loaded = true;
    r.report = report;
    const QStringList here = texts(other);
    // The shorter list is padded with empty strings, so extra texts count as differing: with 5
    // texts in use and 6 here, index 5 compares "" with the sixth.
    const int n = qMax(inUse.size(), here.size());
    bool mends = true;
    for (int i = 0; i < n; ++i) {
        const QString a = i < inUse.size() ? inUse.at(i) : QString();
        const QString b = i < here.size() ? here.at(i) : QString();
        if (a == b)
            continue;
        // Post-increment: only the first difference, seen while differing is still 0, records both
        // texts.
        if (r.differing++ == 0) {
            r.inUse = a;
            r.here = b;
        }
        // A changed text that the reading in use had decoded without U+FFFD means this reading
        // alters good text, so it cannot be a mend only.
        if (!a.contains(QChar(0xFFFD)))
            mends = false;
    }
    // At least one difference and no undecodable bytes are needed, so two identical readings are
    // never mendsOnly.
    r.mendsOnly = mends && r.differing > 0 && report.nBadBytes == 0;
    return r;
}

Survey run(const QString &path, const QString &libName, const QVector<QUserDbcMsg> &messages, int used,
           const std::atomic<bool> *stop)
{
    Survey s;
    const QStringList inUse = texts(messages);
    for (int encoding : {-1, int(KDBC_ENCODING_UTF8), int(KDBC_ENCODING_GBK), int(KDBC_ENCODING_CP1252)}) {
        if (encoding == used)
            continue;
        // Polled before each reload; a stop returns an empty Survey whose done is false.
        if (stop && stop->load(std::memory_order_relaxed))
            return Survey();
        QVector<QUserDbcMsg> other;
        DbcLoadReport report;
        std::memset(&report, 0, sizeof report);
        if (DbcKemsigLoad::loadFile(path, other, stop, libName, &report, encoding, false) != DbcKemsigLoad::Done) {
            Reading r;
            r.encoding = encoding;
            s.readings.append(r);
            continue;
        }
        s.readings.append(compare(encoding, report, inUse, other));
    }
    s.done = true;
    return s;
}

} // namespace DbcReadingSurvey
