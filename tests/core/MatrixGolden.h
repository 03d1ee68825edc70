#pragma once
// The file matrix's floor: each cell's outcome as the landed version gave
// it, kept in tests/core/golden/user_file_matrix.txt ("cell<TAB>outcome"
// lines). A run compares every cell with its recorded outcome; a cell worse
// than that fails, and so does any other change and a cell not recorded, so
// that a change of the data is always a commit of its own that names the
// cells. ORVANE_GOLDEN_WRITE=1 records this run's outcomes instead, any
// other value of it fails (tests/support/GoldenWrite.h; ORVANE_GOLDEN_FILE
// names another file to read or write).
//
// Outcomes, worst first: "hang", "false success" (a save said done that is
// not on disk, or a fragment taken as an entry), "cut" (neither the old
// file nor the new one whole), "old kept, not told", "new whole", "old
// kept, told". A cell whose record kept the old file and told it, and that
// now puts the new one in its place, lost the user's file: worse. The other
// way (a save that was made no longer is) is a change, and fails too.

#include "tests/support/GoldenWrite.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdlib>

#ifndef ORVANE_SOURCE_DIR_DEFAULT
#define ORVANE_SOURCE_DIR_DEFAULT "."
#endif

namespace golden {

inline int rank(const QString &outcome)
{
    if (outcome == QLatin1String("old kept, told"))
        return 4;
    if (outcome == QLatin1String("new whole"))
        return 3;
    if (outcome == QLatin1String("old kept, not told"))
        return 2;
    if (outcome == QLatin1String("cut"))
        return 1;
    return 0; // hang, false success, anything unknown
}

// The file named by ORVANE_GOLDEN_FILE, else `recorded` under the source tree.
inline QString filePath(const char *recorded = "tests/core/golden/user_file_matrix.txt")
{
    const char *f = std::getenv("ORVANE_GOLDEN_FILE");
    return f ? QString::fromLocal8Bit(f) : QStringLiteral(ORVANE_SOURCE_DIR_DEFAULT "/") + QLatin1String(recorded);
}

class Table
{
public:
    // The file matrix's table by default; another floor names its file
    // (under the source tree) and the order of its outcomes, worst first.
    Table() = default;
    Table(const char *recorded, int (*outcomeRank)(const QString &)) : file(recorded), ranks(outcomeRank) {}

    void add(const QString &cell, const QString &outcome) { cells.insert(cell, outcome); }
    int size() const { return cells.size(); }

    // Writes the table (ORVANE_GOLDEN_WRITE=1) or judges it against the
    // recorded one. part: the prefix of the cells this test owns.
    void finish(const QString &part) const
    {
        const testsupport::GoldenRun run = testsupport::goldenRun();
        ASSERT_NE(run, testsupport::GoldenRun::Unknown) << testsupport::goldenRunUnknown();
        QMap<QString, QString> recorded;
        QFile f(filePath(file));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                const int tab = line.indexOf('\t');
                if (tab > 0)
                    recorded.insert(QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1)));
            }
            f.close();
        }
        if (run == testsupport::GoldenRun::Write) {
            for (auto it = recorded.begin(); it != recorded.end();)
                it = it.key().startsWith(part) ? recorded.erase(it) : std::next(it);
            for (auto it = cells.cbegin(); it != cells.cend(); ++it)
                recorded.insert(it.key(), it.value());
            QByteArray out;
            for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
                out += it.key().toUtf8() + '\t' + it.value().toUtf8() + '\n';
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << filePath(file).toStdString();
            f.write(out);
            return;
        }
        int judged = 0;
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            const auto was = recorded.constFind(it.key());
            if (was == recorded.cend()) {
                ADD_FAILURE() << "a cell not recorded: " << it.key().toStdString() << " -> "
                              << it.value().toStdString() << " (record it with ORVANE_GOLDEN_WRITE=1)";
                continue;
            }
            ++judged;
            if (ranks(it.value()) < ranks(*was))
                ADD_FAILURE() << "worse than recorded: " << it.key().toStdString() << ": " << was->toStdString()
                              << " -> " << it.value().toStdString();
            else if (it.value() != *was)
                ADD_FAILURE() << "changed: " << it.key().toStdString() << ": " << was->toStdString() << " -> "
                              << it.value().toStdString() << " (a change of the record names it and says why)";
        }
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
            if (it.key().startsWith(part) && !cells.contains(it.key()))
                ADD_FAILURE() << "a recorded cell no longer run: " << it.key().toStdString();
        EXPECT_GT(judged, 0);
    }

private:
    QMap<QString, QString> cells;
    const char *file = "tests/core/golden/user_file_matrix.txt";
    int (*ranks)(const QString &) = rank;
};

} // namespace golden
