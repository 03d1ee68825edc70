/*
 * Runs modal message boxes through Dialog and shows animated tips over a window. Each static box
 * builds its own Dialog, beeping first for warnings, and returns its result only where the caller
 * needs an answer. Tips reuse a single label guarded by QPointer, move it to the requested window,
 * and play an open, pause and close animation on its geometry.
 */
#include "widgets/QUserMessageBox.h"

#include "widgets/Dialog.h"
#include "resources/OrvaneResources.h"
#include "widgets/QUserPrompt.h"

#include <QLabel>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

const char *QUserMessageBox::kSuccessStyle =
    "background-color:#30cc30;color:#ffffff;font-size:20px;font-family:'Microsoft YaHei';border:0px";
const char *QUserMessageBox::kFailStyle =
    "background-color:#cc3030;color:#ffffff;font-size:20px;font-family:'Microsoft YaHei';border:0px";

QUserMessageBox::QUserMessageBox(QWidget *parent) : QWidget(parent)
{
    orvaneResourcesInit();
}

QUserMessageBox::~QUserMessageBox()
{
    // data() is null once the label's window has deleted it, and deleting null does nothing.
    delete tipLabel.data();
}

int QUserMessageBox::runBox(const QString &title, const QString &text, const QString &icon, bool twoButtons,
                            bool beep, bool returnResult)
{
    orvaneResourcesInit();
    if (beep)
        QUserPrompt::instance()->beep();
    Dialog frame;
    // Two-button boxes use the Ex layout; one-button boxes use the plain one.
    if (twoButtons)
        frame.msgDlgCreatEx(title, text, icon, 0);
    else
        frame.msgDlgCreat(title, text, icon);
    frame.setWindowModality(Qt::ApplicationModal);
    int r = frame.dlgExec();
    // Only msgQuestionEx passes returnResult true; every other box returns 0 whatever the user
    // pressed.
    return returnResult ? r : 0;
}

int QUserMessageBox::msgCheck(QWidget *, const QString &title, const QString &text)
{
    return runBox(title, text, QStringLiteral(":/res/msg_icon_check.png"), false, false, false);
}

int QUserMessageBox::msgCheckEx(QWidget *, const QString &title, const QString &text, int)
{
    return runBox(title, text, QStringLiteral(":/res/msg_icon_check.png"), true, false, false);
}

int QUserMessageBox::msgQuestion(QWidget *, const QString &title, const QString &text)
{
    return runBox(title, text, QStringLiteral(":/res/msg_icon_question"), false, false, false);
}

int QUserMessageBox::msgQuestionEx(QWidget *, const QString &title, const QString &text, int)
{
    // The only box whose answer is returned, so callers can test it against 1.
    return runBox(title, text, QStringLiteral(":/res/msg_icon_question"), true, false, true);
}

int QUserMessageBox::msgWarning(QWidget *, const QString &title, const QString &text)
{
    // Warnings are the only boxes that beep.
    return runBox(title, text, QStringLiteral(":/res/msg_icon_warning"), false, true, false);
}

int QUserMessageBox::msgWarningEx(QWidget *, const QString &title, const QString &text, int)
{
    return runBox(title, text, QStringLiteral(":/res/msg_icon_warning"), true, true, false);
}

int QUserMessageBox::msgError(QWidget *, const QString &title, const QString &text)
{
    return runBox(title, text, QStringLiteral(":/res/msg_icon_error"), false, false, false);
}

int QUserMessageBox::msgErrorEx(QWidget *, const QString &title, const QString &text, int)
{
    return runBox(title, text, QStringLiteral(":/res/msg_icon_error"), true, false, false);
}

int QUserMessageBox::msgChoice(QWidget *, const QString &title, const QString &text, const QStringList &buttons)
{
    orvaneResourcesInit();
    Dialog frame;
    frame.msgDlgCreatChoice(title, text, QStringLiteral(":/res/msg_icon_question"), buttons);
    frame.setWindowModality(Qt::ApplicationModal);
    // Unlike runBox, the result is always returned and no beep is sounded.
    return frame.dlgExec();
}

int QUserMessageBox::tipShow(QWidget *parent, const QString &text, int holdMs, const QString &styleSheet)
{
    // With no window there is nowhere to show the tip, and nothing is done.
    if (!parent)
        return 0;
    const int W = parent->width();
    const int H = parent->height();
    int h = 40;
    // The tip is 40 pixels tall, but at most half of a window shorter than 80: a 60-pixel window
    // gets a 30-pixel tip.
    if (H < 80)
        h = H / 2;

    if (tipLabel.isNull()) {
        // First tip, or the window that held the label is gone.
        QLabel *label = new QLabel(parent);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setFocusPolicy(Qt::NoFocus);
        tipLabel = label;
    } else if (tipLabel->parentWidget() != parent) {
        // Another window: move the label there, so the tip shows over it.
        tipLabel->setParent(parent);
    }
    QLabel *label = tipLabel.data();
    label->setText(text);
    label->show();

    // The tip covers the middle half of the width, vertically centred: W 600, H 300 gives x 150, y
    // 130, width 300, height 40.
    const int x = W / 2 - W / 4;
    const int y = H / 2 - h / 2;
    const int w = W / 2;

    // Opening grows the height from 0 to h over 100 ms; closing shrinks it back, so the label ends
    // up zero-high but still shown.
    QPropertyAnimation *open = new QPropertyAnimation(label, "geometry");
    open->setDuration(100);
    open->setStartValue(QRect(x, y, w, 0));
    open->setEndValue(QRect(x, y, w, h));

    QPropertyAnimation *close = new QPropertyAnimation(label, "geometry");
    close->setDuration(100);
    close->setStartValue(QRect(x, y, w, h));
    close->setEndValue(QRect(x, y, w, 0));

    // The group's parent is the window, so the group goes with the window; DeleteWhenStopped
    // deletes it at its end, and lastGroup then turns null.
    QSequentialAnimationGroup *group = new QSequentialAnimationGroup(parent);
    group->addAnimation(open);
    group->addPause(holdMs);
    group->addAnimation(close);

    // Raised so the tip is drawn over the window's other children.
    label->raise();
    label->setStyleSheet(styleSheet);
    lastGroup = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
    return 0;
}

int QUserMessageBox::tipSuccess(QWidget *parent, const QString &text, int holdMs)
{
    // The style string is Latin-1, so fromLatin1 turns it into the sheet unchanged.
    return tipShow(parent, text, holdMs, QString::fromLatin1(kSuccessStyle));
}

int QUserMessageBox::tipFail(QWidget *parent, const QString &text, int holdMs)
{
    return tipShow(parent, text, holdMs, QString::fromLatin1(kFailStyle));
}
