/*
 * Holds the classic channel dialog's eleven setting texts and moves them to and from a one-line
 * comma-separated file. baudTable and sortedBaudNames give the dialog its preset list, whose
 * positions are what the file stores. cfgLoad and line() must agree on field order. Every failed
 * load falls back to cfgDefault, so the texts are never left half-read.
 */
#include "devtools/QUserUsbcan2Settings.h"

#include "core/QUserFileSave.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>

QHash<QString, BaudRateEntry> QUserUsbcan2Settings::baudTable()
{
    static const char *const rows[][3] = {
        {"1000kbps", "00", "14"}, {"800kbps", "00", "16"}, {"500kbps", "00", "1C"},
        {"250kbps", "01", "1C"},  {"125kbps", "03", "1C"}, {"100kbps", "04", "1C"},
        {"50kbps", "09", "1C"},   {"20kbps", "18", "1C"},  {"10kbps", "31", "1C"},
        {"5kbps", "BF", "FF"},
    };
    // The table is rebuilt on every call; callers keep their own copy.
    QHash<QString, BaudRateEntry> t;
    for (const auto &r : rows)
        t.insert(r[0], BaudRateEntry{r[0], r[1], r[2]});
    return t;
}

QStringList QUserUsbcan2Settings::sortedBaudNames(const QHash<QString, BaudRateEntry> &table)
{
    QStringList names = table.keys();
    // Drops the four characters of "kbps" and reads the number, so "1000kbps" gives 1000 and
    // "5kbps" gives 5.
    auto rate = [](const QString &n) { return n.left(n.size() - 4).toInt(); };
    // Largest first gives 1000, 800, 500, 250, 125, 100, 50, 20, 10, 5, which is the order of
    // positions saved as baudIndex.
    std::sort(names.begin(), names.end(),
              [&](const QString &a, const QString &b) { return rate(a) > rate(b); });
    return names;
}

void QUserUsbcan2Settings::cfgDefault()
{
    devIndex = "0";
    channel = "0";
    allChannels = "0";
    selfBaud = "0";
    // Position 2 of the sorted list is "500kbps", whose table timings "00" and "1C" are the
    // defaults below.
    baudIndex = "2";
    timing0 = "00";
    timing1 = "1C";
    workMode = "0";
    filterMode = "1";
    accCode = "00000000";
    accMask = "FFFFFFFF";
}

QString QUserUsbcan2Settings::cfgFileName() const
{
    // The path is relative, so the file goes to the current working directory.
    return QStringLiteral("./") + devName + QStringLiteral("Set.ini");
}

bool QUserUsbcan2Settings::cfgLoad()
{
    QStringList lines;
    bool cut = false;
    if (!QUserFileSave::readLines(cfgFileName(), &lines, &cut)) {
        cfgDefault();
        return false;
    }
    // The one line must be whole: a cut line can still hold eleven fields
    // (the acceptance mask cut short).
    const QStringList f =
        lines.isEmpty() ? QStringList() : lines.first().split(',', Qt::KeepEmptyParts);
    // A file that opened but is empty also lands here, since the field list is then empty.
    if (f.size() != 11) {
        QUserFileSave::noteDamaged(cfgFileName(), cut ? QUserFileSave::damageText(QUserFileSave::Damage::LastLineCut)
                                                      : QUserFileSave::damageText(QUserFileSave::Damage::NoSettingsLine));
        cfgDefault();
        return false;
    }
    // Fields are taken as text without checking; the dialog clamps out-of-range positions when it
    // shows them.
    devIndex = f[0];
    channel = f[1];
    baudIndex = f[2];
    timing0 = f[3];
    timing1 = f[4];
    allChannels = f[5];
    selfBaud = f[6];
    filterMode = f[7];
    workMode = f[8];
    accCode = f[9];
    accMask = f[10];
    return true;
}

QString QUserUsbcan2Settings::line() const
{
    // A comma inside any text would add a field, and the next load would reject the line for not
    // having eleven.
    return QStringList{devIndex, channel, baudIndex, timing0, timing1, allChannels, selfBaud,
                       filterMode, workMode, accCode.trimmed(), accMask.trimmed()}
        .join(',');
}

bool QUserUsbcan2Settings::cfgSave(QString *why) const
{
    // The trailing newline ends the single line.
    return QUserFileSave::writeWhole(cfgFileName(), line().toUtf8() + '\n', why);
}
