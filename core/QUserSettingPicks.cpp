#include "core/QUserSettingPicks.h"

#include "core/QUserSysCfg.h"

QUserSettingPicks::QUserSettingPicks(QObject *parent) : QObject(parent) {}

void QUserSettingPicks::pick(const QString &key) { keys.insert(key); }

void QUserSettingPicks::pickIf(bool pickedNow, const QString &key)
{
    if (pickedNow)
        pick(key);
}

bool QUserSettingPicks::picked(const QString &key) const { return keys.contains(key); }

void QUserSettingPicks::watchSplitter(QObject *splitter, const QString &key)
{
    if (!splitter)
        return;
    // Only a handle moved by the user emits splitterMoved (the library's
    // own setSizes and restoreState do not).
    splitters.insert(splitter, key);
    connect(splitter, SIGNAL(splitterMoved(int, int)), this, SLOT(splitterMoved()));
    connect(splitter, &QObject::destroyed, this, [this, splitter] { splitters.remove(splitter); });
}

void QUserSettingPicks::splitterMoved()
{
    auto it = splitters.constFind(sender());
    if (it != splitters.constEnd())
        pick(it.value());
}

bool QUserSettingPicks::spend(const QString &key, bool written)
{
    // A pick written is spent: a later save of the same window writes the
    // field again only when the user picks it again, so a value another
    // window or instance stored meanwhile stays. One the file could not
    // keep stays picked, so that the next save tries again.
    if (written)
        keys.remove(key);
    return written;
}

bool QUserSettingPicks::setString(const QString &key, const QString &value)
{
    return !picked(key) || spend(key, QUserSysCfg::instance()->setString(key, value));
}

bool QUserSettingPicks::setInt(const QString &key, int value)
{
    return !picked(key) || spend(key, QUserSysCfg::instance()->setInt(key, value));
}

bool QUserSettingPicks::setByteArray(const QString &key, const QByteArray &value)
{
    return !picked(key) || spend(key, QUserSysCfg::instance()->setByteArray(key, value));
}

bool QUserSettingPicks::pickNow(const QString &key, const QString &value)
{
    return QUserSysCfg::instance()->setString(key, value);
}

bool QUserSettingPicks::pickNow(const QString &key, int value)
{
    return QUserSysCfg::instance()->setInt(key, value);
}

void QUserSettingPicks::hold() { QUserSysCfg::instance()->holdWrites(); }

bool QUserSettingPicks::release() { return QUserSysCfg::instance()->releaseWrites(); }
