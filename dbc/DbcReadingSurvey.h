#pragma once
// The readings of a DBC file set side by side. After a load whose reading
// may be wrong (a doubt, bytes it could not decode) or that the user has
// just chosen, the file is read again in the other readings (kemsig's own
// rule, UTF-8, GBK, code page 1252) by an instance of kemsig of the
// caller's own, and each is compared, text by text (names, comments,
// units, value descriptions), with the reading in use: how many texts it
// reads otherwise, and the first of them as both read it. Run in the load
// job's thread; nothing here touches a window.

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

#include "dbc/QUserDbcMsg.h"
#include "kemsig/include/kemsig.h"

namespace DbcReadingSurvey {

// One other reading of the file.
struct Reading {
    int encoding = -1;      // KDBC_ENCODING_UTF8, _GBK, _CP1252; -1 kemsig's own rule
    bool loaded = false;    // the file could be read so
    DbcLoadReport report{}; // what kemsig made of it so
    int differing = 0;      // texts read otherwise than in the reading in use
    QString inUse;          // the first of them as the reading in use reads it
    QString here;           // and as this one does
    // Every text it reads otherwise is one the reading in use could not
    // decode (holds U+FFFD), and it decodes every byte: it reads right all
    // that the reading in use read, and more.
    bool mendsOnly = false;
};

struct Survey {
    bool done = false;
    QVector<Reading> readings; // in the order auto, UTF-8, GBK, CP1252, less the one in use
    const Reading *find(int encoding) const;
};

// The texts of a message list in one fixed order.
QStringList texts(const QVector<QUserDbcMsg> &messages);

// Compares the texts of the reading in use with those of another.
Reading compare(int encoding, const DbcLoadReport &report, const QStringList &inUse,
                const QVector<QUserDbcMsg> &other);

// Reads the file at path in every reading but `used` (-1: kemsig's rule)
// and compares each with the messages read in it. stop is polled between
// readings; a stopped survey is not done.
Survey run(const QString &path, const QString &libName, const QVector<QUserDbcMsg> &messages, int used,
           const std::atomic<bool> *stop = nullptr);

} // namespace DbcReadingSurvey
