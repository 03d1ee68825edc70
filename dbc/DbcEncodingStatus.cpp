/*
 * Puts the loaded DBC file's reading on a status-bar button. Each of four checkable menu actions
 * carries its encoding as data and emits readingPicked with it. setReading fills the text, tooltip
 * and check mark and enables the button; clearReading empties them and disables it.
 */
#include "dbc/DbcEncodingStatus.h"

#include "dbc/DbcEncodingChoice.h"
#include "dbc/DbcLoadNote.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

DbcEncodingStatus::DbcEncodingStatus(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("dbcEncodingStatus"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dbcEncodingMenu"));
    menu->setTitle(tr("重新读取为"));
    // The group makes the four actions exclusive, so checking one in setReading unchecks the rest.
    auto *group = new QActionGroup(menu);
    for (int e : {DbcEncodingChoice::kAuto, int(KDBC_ENCODING_UTF8), int(KDBC_ENCODING_GBK),
                  int(KDBC_ENCODING_CP1252)}) {
        QAction *a = menu->addAction(e == DbcEncodingChoice::kAuto
                                         ? tr("按自动识别重新读取")
                                         : tr("按%1重新读取").arg(DbcEncodingChoice::readingName(e)));
        a->setCheckable(true);
        a->setData(e);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, e] { emit readingPicked(e); });
    }
    setMenu(menu);
    clearReading();
}

// Searches linearly by the action's data; an encoding that is not one of the four offered gives
// nullptr.
QAction *DbcEncodingStatus::readingAction(int encoding) const
{
    for (QAction *a : menu->actions())
        if (a->data().toInt() == encoding)
            return a;
    return nullptr;
}

void DbcEncodingStatus::clearReading()
{
    // -1 equals kAuto, so usedReading() alone does not tell a cleared button from one showing the
    // rule's reading.
    used = -1;
    setText(tr("编码:-"));
    setToolTip(tr("尚未加载DBC文件"));
    for (QAction *a : menu->actions())
        a->setChecked(false);
    setEnabled(false);
}

void DbcEncodingStatus::setReading(const DbcLoadReport &r, int usedReading, bool kept)
{
    used = usedReading;
    // The name comes from the encoding the report says was read, not from usedReading, so a load
    // by the rule names what the rule settled on.
    const QString name = DbcLoadNote::encodingName(r.nEncoding);
    const bool doubt = r.nEncodingDoubtLine != 0 || r.nBadBytes != 0;
    QString how;
    // kept shows only for a load by the rule with a doubt; a GBK pick with bad bytes, for example,
    // reads "编码:GBK(您选择的,存疑)".
    if (used == DbcEncodingChoice::kAuto)
        how = doubt ? (kept ? tr("自动识别,已确认保持") : tr("自动识别,存疑")) : tr("自动识别");
    else
        how = doubt ? tr("您选择的,存疑") : tr("您选择的");
    setText(tr("编码:%1(%2)").arg(name, how));
    const QString note = DbcLoadNote::windowText(r);
    // An empty note leaves only the click hint, with no leading line break.
    setToolTip((note.isEmpty() ? QString() : note + QLatin1Char('\n')) + tr("点击可按其他编码重新读取此文件"));
    for (QAction *a : menu->actions())
        a->setChecked(a->data().toInt() == used);
    setEnabled(true);
}
