#include "core/FileKeyValue.h"

#include "core/QUserFileSave.h"
#include "core/QUserFolderLock.h"
#include "core/QUserLogLine.h"
#include "core/QUserSettingRange.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Calls f on every whole line of the file (UTF-8, line end removed), read
// by the one rule of QUserFileSave: a last line without its line end is a
// save cut short and never an entry; a file that could not be read gives
// none and is held, so that no save at exit replaces it.
template <typename F>
bool forEachLine(const QString &path, F f, QUserFileSave::Read *info)
{
    QStringList lines;
    if (!QUserFileSave::readLines(path, &lines, nullptr, info))
        return false;
    for (const QString &line : qAsConst(lines))
        f(line);
    return true;
}

// The single-valued lines of the file as it is now (lines that do not
// parse left out); *lines counts the lines that are not empty.
bool readSingle(const QString &path, QMap<QString, QString> *values, QUserFileSave::Read *info,
                int *lines = nullptr)
{
    return forEachLine(path, [values, lines](const QString &line) {
        QString k, v;
        if (lines && !line.isEmpty())
            ++*lines;
        if (FileKeyValue::parseLine(line, k, v))
            values->insert(k, v);
    }, info);
}

// The file's bytes for these values: one line each, in key order.
QByteArray singleBytes(const QMap<QString, QString> &values)
{
    QByteArray data;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        data += (it.key() + ',' + it.value() + ',' + it.key() + it.value() + QStringLiteral("\r\n")).toUtf8();
    return data;
}

} // namespace

FileKeyValue::FileKeyValue() = default;

bool FileKeyValue::setValue(const QString &key, const QString &value)
{
    single.insert(key, value);
    return true;
}

bool FileKeyValue::getValue(const QString &key, QString &value) const
{
    settingrange::readNote(source, key);
    if (single.isEmpty())
        return false;
    auto it = single.constFind(key);
    if (it == single.constEnd())
        return false;
    value = it.value();
    return true;
}

bool FileKeyValue::clear()
{
    single.clear();
    return true;
}

bool FileKeyValue::checkLine(const QString &key, const QString &value, const QString &check)
{
    return check.size() == key.size() + value.size() && check.startsWith(key) && check.endsWith(value);
}

bool FileKeyValue::parseLine(const QString &line, QString &key, QString &value)
{
    const int firstComma = line.indexOf(',');
    if (firstComma < 0)
        return false;
    const QStringRef k = line.leftRef(firstComma);
    const QStringRef rest = line.midRef(firstComma + 1);
    // rest = value "," key value  =>  |rest| = 2|value| + 1 + |key|. The
    // value's length comes from the line's length, not from the next comma:
    // cut at the next comma, a value holding "," would fail its check.
    const int twice = rest.size() - 1 - k.size();
    if (twice < 0 || twice % 2 != 0)
        return false;
    const int vlen = twice / 2;
    const QStringRef v = rest.left(vlen);
    if (rest.at(vlen) != QLatin1Char(','))
        return false;
    const QStringRef check = rest.mid(vlen + 1);
    if (!check.startsWith(k) || check.mid(k.size()) != v)
        return false;
    key = k.toString();
    value = v.toString();
    return true;
}

bool FileKeyValue::load(const QString &path)
{
    source = QFileInfo(path).fileName();
    single.clear();
    int refused = 0;
    const bool read = forEachLine(path, [this, &refused](const QString &line) {
        QString k, v;
        if (parseLine(line, k, v))
            single.insert(k, v);
        else
            ++refused;
    }, &lastLoad);
    if (!read)
        return false;
    // Every owner writes at least one key: an empty file is one whose save
    // was cut before it began.
    if (refused > 0) {
        QUserFileSave::noteDamaged(path, QUserFileSave::damageText(QUserFileSave::Damage::LinesRefused, refused));
        lastLoad.state = QUserFileSave::ReadState::Damaged;
    } else if (single.isEmpty() && lastLoad.state == QUserFileSave::ReadState::Whole) {
        // Nothing in it to keep: told, not held.
        QUserFileSave::noteDamaged(path, QUserFileSave::damageText(QUserFileSave::Damage::Empty), false);
    }
    return true;
}

bool FileKeyValue::isFileChanged(const QString &path) const
{
    QMap<QString, QString> onDisk;
    QUserFileSave::Read state;
    if (!readSingle(path, &onDisk, &state))
        return true;
    for (auto it = onDisk.constBegin(); it != onDisk.constEnd(); ++it) {
        auto mine = single.constFind(it.key());
        if (mine == single.constEnd() || mine.value() != it.value())
            return true;
    }
    for (auto it = single.constBegin(); it != single.constEnd(); ++it)
        if (!onDisk.contains(it.key()))
            return true;
    return false;
}

bool FileKeyValue::save(const QString &path)
{
    lastError.clear();
    if (!isFileChanged(path))
        return true;
    if (!QUserFileSave::writeWhole(path, singleBytes(single), &lastError)) {
        logLine(QStringLiteral("FileKeyValue File <%1> Save Fail...").arg(path));
        return false;
    }
    return true;
}

void FileKeyValue::markShown() { shown = single; }

bool FileKeyValue::holdsNothing(const QString &path)
{
    // Most files hold a line: told by their size, without a read.
    const QFileInfo info(path);
    if (!info.exists() || info.size() > 8)
        return false;
    QMap<QString, QString> values;
    QUserFileSave::Read state;
    int lines = 0;
    return readSingle(path, &values, &state, &lines) && state.state == QUserFileSave::ReadState::Whole && lines == 0;
}

bool FileKeyValue::saveChanged(const QString &path)
{
    lastError.clear();
    QStringList changed;
    for (auto it = single.constBegin(); it != single.constEnd(); ++it) {
        auto was = shown.constFind(it.key());
        if (was == shown.constEnd() || was.value() != it.value())
            changed << it.key();
    }
    // Nothing changed: nothing to write, unless there is no file yet or it
    // holds nothing (then it is made with what this window shows; there is
    // no other instance's value in it to keep).
    if (changed.isEmpty() && QFileInfo::exists(path) && !holdsNothing(path))
        return true;

    QUserFolderLock lock(path);
    QMap<QString, QString> now;
    QUserFileSave::Read state;
    int lines = 0;
    const bool read = readSingle(path, &now, &state, &lines);
    const bool empty = read && lines == 0 && state.state == QUserFileSave::ReadState::Whole;
    QMap<QString, QString> next;
    if (read && !empty) {
        next = now;
        for (const QString &key : qAsConst(changed))
            next.insert(key, single.value(key));
    } else if (empty || state.state == QUserFileSave::ReadState::Absent) {
        // No other instance's value to keep (no file, or a file of no
        // line): the whole of what this window shows.
        next = single;
    } else {
        lastError = state.why.isEmpty() ? QUserFileSave::readReasonText(state.error) : state.why;
        logLine(QStringLiteral("FileKeyValue File <%1> Not Read, Not Saved...").arg(path));
        return false;
    }
    if (!read || next != now) {
        if (!QUserFileSave::writeWhole(path, singleBytes(next), &lastError)) {
            logLine(QStringLiteral("FileKeyValue File <%1> Save Fail...").arg(path));
            return false;
        }
    }
    for (const QString &key : qAsConst(changed))
        shown.insert(key, single.value(key));
    return true;
}

bool FileKeyValue::addMultiValue(const QString &key, const QString &value)
{
    if (!multi.contains(key))
        multiOrder.append(key);
    multi.insert(key, value);
    return true;
}

bool FileKeyValue::getMultiValue(const QString &key, QStringList &values) const
{
    settingrange::readNote(source, key);
    values = multi.values(key);
    return true;
}

bool FileKeyValue::clearMultiValue()
{
    multi.clear();
    multiOrder.clear();
    return true;
}

bool FileKeyValue::removeMultiValue(const QString &key)
{
    multi.remove(key);
    multiOrder.removeAll(key);
    return true;
}

bool FileKeyValue::loadMulti(const QString &path)
{
    source = QFileInfo(path).fileName();
    clearMultiValue();
    int refused = 0;
    const bool read = forEachLine(path, [this, &refused](const QString &line) {
        const int comma = line.indexOf(',');
        if (comma < 0) {
            if (!line.isEmpty())
                ++refused;
            return;
        }
        addMultiValue(line.left(comma), line.mid(comma + 1));
    }, &lastLoad);
    if (read && refused > 0) {
        QUserFileSave::noteDamaged(path, QUserFileSave::damageText(QUserFileSave::Damage::LinesRefused, refused));
        lastLoad.state = QUserFileSave::ReadState::Damaged;
    }
    return read;
}

bool FileKeyValue::saveMulti(const QString &path)
{
    lastError.clear();
    QByteArray data;
    for (const QString &key : qAsConst(multiOrder)) {
        const QList<QString> values = multi.values(key); // newest first
        for (const QString &v : values)
            data += (key + ',' + v + QStringLiteral("\r\n")).toUtf8();
    }
    if (!QUserFileSave::writeWhole(path, data, &lastError)) {
        logLine(QStringLiteral("FileKeyValue Setting File <%1> Save Fail...").arg(path));
        return false;
    }
    return true;
}
