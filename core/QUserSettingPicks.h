#pragma once
// The one way a window or dialog stores its settings in "setting/sys.ini":
// only the fields its user changed or picked are written, never the others
// it shows. What a window shows is what this instance read when it started;
// another instance may have changed the file since, and a field this user
// left alone must not carry the old value back over that change.
//
// A field is picked by the user's own act: a menu action or a project
// opened (pickNow), a dialog row the user used or left with another value
// (QUserDlgSettingItem::itemPicked, through pickIf), a splitter the user
// dragged (watchSplitter). A pick is written even when it equals what this
// instance shows: the user chose it, and the file may hold another
// instance's value. The setters write a key that was picked and do nothing
// (true) for one that was not; every window and dialog stores through them.
// A pick is spent when it is written: a later save (another OK, the close)
// writes the field again only if the user picked it again, never over what
// another window or instance stored since. A write the file could not keep
// leaves the pick in place for the next save.
// Defaults a window takes for keys found without a value are not picks:
// they go through QUserSysCfg::setDefault, never over a value in the file.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QUserSettingPicks : public QObject
{
    Q_OBJECT

public:
    explicit QUserSettingPicks(QObject *parent = nullptr);

    // The user changed or picked the field of key.
    void pick(const QString &key);
    // pick(key) when the user picked the field (a dialog row's itemPicked).
    void pickIf(bool picked, const QString &key);
    bool picked(const QString &key) const;
    // A drag of the splitter's handle by the user picks key (its state).
    // Restoring a state or setting sizes moves no handle and picks nothing.
    void watchSplitter(QObject *splitter, const QString &key);

    // Written when key was picked, through QUserSysCfg's setters (their
    // result); true and nothing written when it was not.
    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, int value);
    bool setByteArray(const QString &key, const QByteArray &value);

    // A pick the user made by one act (a menu action, a project opened or
    // closed): written at once.
    static bool pickNow(const QString &key, const QString &value);
    static bool pickNow(const QString &key, int value);

    // One write of the file for the picks stored between the two.
    void hold();
    bool release();

private slots:
    void splitterMoved();

private:
    // The setters' result; a pick written is forgotten.
    bool spend(const QString &key, bool written);

    QSet<QString> keys;
    QHash<QObject *, QString> splitters;
};
