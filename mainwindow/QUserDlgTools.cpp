/*
 * Shows a tool picker: a list of icon items built from kTools sits inside a Dialog frame that
 * dlgExec runs modally. A click on an enabled item stores its displayed text in selText and ends
 * the frame with 0. The viewport's event filter keeps the place and time of the last press or
 * release, so the rest of a double-click can be swallowed. Closing the frame instead leaves
 * selText empty, and the widget fades in over 300 ms.
 */
#include "mainwindow/QUserDlgTools.h"

#include "resources/OrvaneResources.h"
#include "widgets/QUserClickTail.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QMouseEvent>
#include <QPropertyAnimation>

// The main window opens the tool of the text chosen (MainWindowTools.cpp).
const QUserDlgTools::Tool QUserDlgTools::kTools[4] = {
    {QT_TRANSLATE_NOOP("QUserDlgTools", "DBC解析"), ":/res/chart.png"},
    {QT_TRANSLATE_NOOP("QUserDlgTools", "DBC发送"), ":/res/chart.png"},
    {QT_TRANSLATE_NOOP("QUserDlgTools", "CANopen"), ":/res/canopen.png"},
    {QT_TRANSLATE_NOOP("QUserDlgTools", "文件查看器"), ":/res/can.png"},
};

void Ui_QUserDlgTools::setupUi(QWidget *w)
{
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("QUserDlgTools"));
    // dlgExec passes width() and height() to the frame, so this 648 by 353 becomes the frame's
    // content size unless the widget is resized before then.
    w->resize(648, 353);
    w->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    retranslateUi(w);
    QMetaObject::connectSlotsByName(w);
}

void Ui_QUserDlgTools::retranslateUi(QWidget *w)
{
    w->setWindowTitle(QCoreApplication::translate("QUserDlgTools", "Form"));
}

QUserDlgTools::QUserDlgTools(QWidget *parent) : QWidget(parent)
{
    orvaneResourcesInit();
    ui = new Ui_QUserDlgTools;
    ui->setupUi(this);
    uiInit();
}

QUserDlgTools::~QUserDlgTools()
{
    delete ui;
    ui = nullptr;
    frame.release();
}

void QUserDlgTools::uiInit()
{
    frame.reset(new Dialog(QStringLiteral(":/res/tools.png"), QString(), tr("工具集"), 19));

    list = new QListWidget;
    list->setSelectionRectVisible(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setViewMode(QListView::IconMode);
    list->setDragEnabled(false);
    list->setMovement(QListView::Static);
    list->setEnabled(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSpacing(5);

    QHBoxLayout *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);

    // Each item shows the tr() of its source text, and slotItemClicked keeps that translated text,
    // which is why MainWindowTools.cpp compares the choice against QUserDlgTools::tr of the same
    // strings.
    for (const Tool &t : kTools) {
        auto *item = new QListWidgetItem;
        item->setData(Qt::DisplayRole, tr(t.text));
        item->setData(Qt::DecorationRole, QIcon(QString::fromLatin1(t.icon)));
        list->addItem(item);
    }

    connect(frame.get(), &Dialog::userCloseEvent, this, &QUserDlgTools::slotDlgClose);
    connect(list, &QListWidget::itemClicked, this, &QUserDlgTools::slotItemClicked);
    // Where the click that chooses is (its double-click's second click
    // comes there).
    list->viewport()->installEventFilter(this);

    // The effect starts at 0 so the widget is never seen fully opaque before the animation's first
    // step; DeleteWhenStopped frees the animation once it reaches 1.
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.0);
    setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(300);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

int QUserDlgTools::dlgExec()
{
    if (!frame)
        return 0;
    QHBoxLayout *layout = new QHBoxLayout;
    layout->addWidget(this);
    // The widget is put into a fresh layout that the frame takes as its content.
    frame->setContentLayout(layout, width(), height());
    // The frame's result is not passed on: callers go by toolSelGet(), where an empty text means
    // nothing was clicked.
    frame->dlgExec();
    return 0;
}

void QUserDlgTools::slotItemClicked(QListWidgetItem *item)
{
    // A disabled item takes no click.
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return;
    selText = item->data(Qt::DisplayRole).toString();
    // The click closes the list: the second click of a double-click would
    // land on what lies under it (the main window's ribbon) as an action of
    // its own. One click, one action.
    QUserClickTail::swallowAfter(clickPos, clickTime);
    // A chosen item ends with 0, the same code a close gives, so only selText tells a choice from
    // a close.
    if (frame)
        frame->dlgDone(0);
}

bool QUserDlgTools::eventFilter(QObject *watched, QEvent *event)
{
    // QListWidget emits itemClicked on the release, after this filter has seen it, so clickPos and
    // clickTime hold the release that made the click when slotItemClicked reads them.
    if (list && watched == list->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        clickPos = mouse->globalPos();
        clickTime = mouse->timestamp();
    }
    return QWidget::eventFilter(watched, event);
}

void QUserDlgTools::slotDlgClose()
{
    if (frame)
        frame->dlgDone(0);
}

void QUserDlgTools::slotCancelExit()
{
    if (frame)
        frame->dlgDone(0);
}

void QUserDlgTools::slotOkExit()
{
    // 1 is the only result other than 0 that this class hands the frame; dlgExec does not return
    // it.
    if (frame)
        frame->dlgDone(1);
}
