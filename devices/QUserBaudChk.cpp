/*
 * Builds, writes and reads the baud-rate candidate table. pairsFor searches prescaler and segment
 * splits of an 8 MHz clock for one rate; generate runs it over every integer rate from 5000 to
 * 1000000, reporting progress and each entry as it goes. lineOf and parseLine convert between
 * entries and text lines, which save and load pass through QUserFileSave for whole-file writing
 * and damage notes.
 */
#include "devices/QUserBaudChk.h"

#include "core/QUserFileSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

namespace baudlist {

QString filePath()
{
    return QStringLiteral("setting/") + QStringLiteral("baudlist.txt");
}

const QVector<int> &standardRates()
{
    static const QVector<int> rates = {5000, 10000, 20000, 25000, 50000, 100000,
                                       125000, 250000, 500000, 800000, 1000000};
    return rates;
}

int pairsFor(int rate, QUserBaudEntry out[2])
{
    const int64_t clock = 8000000;
    int found = 0;
    // Only prescalers that divide the clock exactly are tried, so the quantum frequency f is a
    // whole number.
    for (int brp = 1; brp <= 64 && found < 2; ++brp) {
        if (clock % brp != 0)
            continue;
        const int64_t f = clock / brp;
        // floor(f / n) == rate only for n in (f / (rate + 1), f / rate].
        const int64_t nLow = f / (int64_t(rate) + 1) + 1;
        const int64_t nHigh = f / rate;
        // n = t1 + t2 + 3 spans 3..25, so a prescaler whose window of n misses that span cannot
        // give the rate.
        if (nHigh < 3 || nLow > 25)
            continue;
        for (int t1 = 0; t1 <= 15 && found < 2; ++t1) {
            for (int t2 = 0; t2 <= 7 && found < 2; ++t2) {
                const int n = t1 + t2 + 3;
                // Example: for rate 500000 and brp 1, f is 8000000 and n must be 16. The splits
                // t1=6..8 fail the sample check, so the two pairs are t1=9,t2=4 (timing1 0x49) and
                // t1=10,t2=3 (timing1 0x3A), both with timing0 0.
                if (f / n != rate)
                    continue;
                // Sample point (t1 + 2) / n must be at least 65 %.
                if (100 * (t1 + 2) < 65 * n)
                    continue;
                out[found].rate = rate;
                out[found].timing0 = brp - 1;
                // t2 goes in the high nibble and t1 in the low nibble.
                out[found].timing1 = t2 * 16 + t1;
                ++found;
            }
        }
    }
    return found;
}

bool generate(QVector<QUserBaudEntry> &table, const std::function<bool()> &keepGoing,
              const std::function<void(int)> &progress, const std::function<void(const QUserBaudEntry &)> &found)
{
    table.clear();
    const int first = 5000;
    const int last = 1000000;
    int lastPercent = 0;
    for (int r = first; r <= last; ++r) {
        QUserBaudEntry pairs[2];
        const int n = pairsFor(r, pairs);
        for (int i = 0; i < n; ++i) {
            if (found)
                found(pairs[i]);
            table.append(pairs[i]);
        }
        // Asked after the rate's entries are appended, so a stop keeps them in the table.
        if (keepGoing && !keepGoing())
            return false;
        if (r != last) {
            const int done = r - first + 1;
            // The divisor is one less than the rate count, so p reaches 100 at the rate before
            // last; the last rate is skipped.
            const int p = int((100LL * done) / 995000LL);
            if (p != lastPercent) {
                lastPercent = p;
                if (progress)
                    progress(p);
            }
        }
    }
    return !table.isEmpty();
}

QString lineOf(const QUserBaudEntry &e)
{
    return QString::asprintf("%d,%02X,%02X\n", e.rate, e.timing0 & 0xFF, e.timing1 & 0xFF);
}

bool parseLine(const QString &line, QUserBaudEntry &e)
{
    // Empty parts are kept, so "5000,,1" still has three parts, and its empty timing reads as 0.
    const QStringList parts = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return false;
    e.rate = parts.at(0).trimmed().toInt(nullptr, 10);
    e.timing0 = parts.at(1).trimmed().toInt(nullptr, 16);
    e.timing1 = parts.at(2).trimmed().toInt(nullptr, 16);
    return true;
}

bool load(const QString &path, QVector<QUserBaudEntry> &table)
{
    table.clear();
    QStringList lines;
    bool cut = false;
    if (!QUserFileSave::readLines(path, &lines, &cut))
        return false;
    int refused = 0;
    for (const QString &line : qAsConst(lines)) {
        QUserBaudEntry e;
        if (parseLine(line, e))
            table.append(e);
        else if (!line.isEmpty())
            ++refused;
    }
    // A cut table is not a candidate set: it would leave the rates past the
    // cut out of the search. Told once, and the table is made afresh.
    if (cut) {
        QUserFileSave::noteDamaged(path, QUserFileSave::damageText(QUserFileSave::Damage::LastLineCut));
        table.clear();
        return false;
    }
    // A file of no usable line holds no table: made afresh in its place.
    if (refused > 0)
        QUserFileSave::noteDamaged(path, QUserFileSave::damageText(QUserFileSave::Damage::LinesRefused, refused),
                                   !table.isEmpty());
    return true;
}

int save(const QString &path, const QVector<QUserBaudEntry> &table)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray all;
    for (const QUserBaudEntry &e : table)
        all += lineOf(e).toUtf8();
    // Whole or not at all: the count told is then what the file holds.
    if (!QUserFileSave::writeWhole(path, all, nullptr))
        return 0;
    return table.size();
}

} // namespace baudlist
