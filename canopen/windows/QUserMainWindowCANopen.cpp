// The frame of the CANopen window: form, construction and page layout,
// binding to a channel, the receive path, the protocol settings dialog, the
// EDS and project flows, the waiting dialogs of the request thread, the help
// box and destruction.
#include "canopen/windows/QUserMainWindowCANopen.h"

#include "canopen/QUserCANopenPrj.h"
#include "canopen/windows/QUserCANopenThread.h"
#include "canopen/QUserCANopenUiSetting.h"
#include "canopen/QUserEdsParser.h"
#include "canopen/windows/QUserTableModelCANopen.h"
#include "canopen/windows/QUserTableModelEDS.h"
#include "core/QUserTypedNumber.h"
#include "core/QUserSettingPicks.h"
#include "core/QUserSysCfg.h"
#include "devices/QUserDevChState.h"
#include "devices/QUserDeviceAdapter.h"
#include "resources/OrvaneResources.h"
#include "widgets/QUserDlgInfo.h"
#include "widgets/QUserDlgSetting.h"
#include "widgets/QUserLoadingDialog.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserPrompt.h"
#include "widgets/QUserTableView.h"
#include "widgets/QUserTreeWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include <algorithm>

namespace {

// The panes of a splitter may be made small (each keeps at least floor):
// what does not fit then scrolls, or the user moves the handle, instead of
// the window growing past the screen.
void splitterPanesShrinkable(QSplitter *splitter, const QSize &floor)
{
    // Each pane's minimum becomes its own minimum size hint, capped at the floor and never below
    // zero. For example, a hint of 300x40 with a floor of 160x80 gives a minimum of 160x40, and an
    // invalid hint of -1 becomes 0.
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget *pane = splitter->widget(i);
        const QSize hint = pane->minimumSizeHint();
        pane->setMinimumSize(std::min(std::max(hint.width(), 0), floor.width()),
                             std::min(std::max(hint.height(), 0), floor.height()));
    }
}

// While the user has not moved its handle, the splitter's last pane gets the
// width it needs as far as the first pane's own controls leave room (and at
// least half), the first pane the rest; the first sizes a window is shown
// with are provisional, so this holds for every size until the handle moves.
class LastPaneWidth : public QObject
{
public:
    // The splitter is the parent, so the helper is deleted along with it. It needs no other owner.
    LastPaneWidth(QSplitter *splitter, int need, int firstNeed)
        : QObject(splitter), splitter(splitter), need(need), firstNeed(firstNeed)
    {
        // The filter sees every resize of the splitter, including the provisional sizes from the
        // first show. Each one re-splits the panes until the filter is removed.
        splitter->installEventFilter(this);
        // A move while `applying` is set comes from the setSizes call below and keeps the filter.
        // Any other move is the user's, and it removes the filter for good, so the user's split is
        // never overridden.
        connect(splitter, &QSplitter::splitterMoved, this, [this] {
            if (!applying)
                this->splitter->removeEventFilter(this);
        });
    }
    // The filter always returns false, so the splitter still handles its own resize after the
    // sizes are set.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The sizing runs only while the splitter is visible and holds exactly two panes. Other
        // layouts pass through untouched.
        if (event->type() == QEvent::Resize && splitter->isVisible() && splitter->count() == 2) {
            // Example: a width of 1000 with a 5 px handle leaves 995. With need 600 and firstNeed
            // 300, min(600, 695)=600 and max(600, 497)=600, giving sizes {395, 600}.
            const int total = splitter->width() - splitter->handleWidth();
            // The half-width floor wins when space is short. Example: total 400, need 600,
            // firstNeed 300 gives min(600, 100)=100, then max(100, 200)=200, so the panes split
            // {200, 200}.
            const int last = std::max(std::min(need, total - firstNeed), total / 2);
            // The guard marks the coming move as this filter's own, so the splitterMoved handler
            // keeps the filter installed.
            applying = true;
            splitter->setSizes({total - last, last});
            applying = false;
        }
        return false;
    }

private:
    // The splitter being sized. It is also the helper's parent.
    QSplitter *splitter;
    // The width the last pane asks for.
    int need;
    // The width the first pane keeps for its own controls before the last pane may grow into it.
    int firstNeed;
    // This is true only during setSizes, telling the move handler that the move is not the user's.
    bool applying = false;
};

} // namespace

// ---- form ------------------------------------------------------------------------------

void Ui_QUserMainWindowCANopen::setupUi(QMainWindow *w)
{
    // A name already given by the caller is kept. Only an unnamed window gets the default.
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("QUserMainWindowCANopen"));
    w->resize(800, 600);
    // Each action is parented to the window, which owns and deletes it. Its text comes later from
    // retranslateUi.
    auto action = [w](const char *name, const char *icon) {
        QAction *a = new QAction(w);
        a->setObjectName(QLatin1String(name));
        a->setIcon(QIcon(QLatin1String(icon)));
        return a;
    };
    actEdsFileLoad = action("actEdsFileLoad", ":/res/database.png");
    actFastOptHelp = action("actFastOptHelp", ":/res/msg_icon_question.png");
    actProSetting = action("actProSetting", ":/res/gear.png");
    actOpen = action("actOpen", ":/res/fold.png");
    actSave = action("actSave", ":/res/save.png");
    actClose = action("actClose", ":/res/msg_icon_error.png");

    centralwidget = new QWidget(w);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    w->setCentralWidget(centralwidget);

    // The three menus are filled below and titled in retranslateUi. `menu` is the file menu,
    // `menu_3` settings and `menu_2` help.
    menubar = new QMenuBar(w);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 800, 23));
    menu = new QMenu(menubar);
    menu->setObjectName(QStringLiteral("menu"));
    menu_3 = new QMenu(menubar);
    menu_3->setObjectName(QStringLiteral("menu_3"));
    menu_2 = new QMenu(menubar);
    menu_2->setObjectName(QStringLiteral("menu_2"));
    w->setMenuBar(menubar);

    statusbar = new QStatusBar(w);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    w->setStatusBar(statusbar);

    // The tool bar sits in the right-hand area with text under each icon.
    toolBar = new QToolBar(w);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    w->addToolBar(Qt::RightToolBarArea, toolBar);

    // The order the menus are added here is the order they appear in the bar.
    menubar->addAction(menu->menuAction());
    menubar->addAction(menu_3->menuAction());
    menubar->addAction(menu_2->menuAction());
    menu->addAction(actEdsFileLoad);
    menu->addAction(actOpen);
    menu->addAction(actSave);
    menu->addAction(actClose);
    menu_3->addAction(actProSetting);
    menu_2->addAction(actFastOptHelp);
    // The tool bar repeats the file and help actions. The settings action appears only in the
    // menu.
    toolBar->addAction(actEdsFileLoad);
    toolBar->addAction(actOpen);
    toolBar->addAction(actSave);
    toolBar->addAction(actClose);
    toolBar->addAction(actFastOptHelp);

    // All user-visible texts are set in one place, so a language change only needs this call
    // again.
    retranslateUi(w);
}

void Ui_QUserMainWindowCANopen::retranslateUi(QMainWindow *w)
{
    // Translations are looked up under the window's class name as context, whatever object calls
    // them.
    auto tr = [](const char *text) { return QCoreApplication::translate("QUserMainWindowCANopen", text); };
    w->setWindowTitle(tr("MainWindow"));
    actEdsFileLoad->setText(tr("加载EDS"));
    actEdsFileLoad->setToolTip(tr("加载EDS"));
    actFastOptHelp->setText(tr("快捷帮助"));
    actProSetting->setText(tr("解析设置"));
    actOpen->setText(tr("打开工程"));
    actSave->setText(tr("保存工程"));
    actSave->setToolTip(tr("保存工程"));
    actClose->setText(tr("关闭工程"));
    menu->setTitle(tr("文件"));
    menu_3->setTitle(tr("设置"));
    menu_2->setTitle(tr("帮助"));
    toolBar->setWindowTitle(tr("toolBar"));
}

// ---- construction and destruction ---------------------------------------------------------

QUserMainWindowCANopen::QUserMainWindowCANopen(QWidget *parent)
    : QMainWindow(parent), ui(new Ui_QUserMainWindowCANopen)
{
    // This runs before setupUi, which builds the actions with icons from ":/res/" paths.
    orvaneResourcesInit();
    registerCanMsgMetaTypes();
    // The settings object comes before everything that reads it: edsParser(), the pages built in
    // centralWidgetCreat and the settings dialog all go through uiSetting.
    uiSetting = std::make_unique<QUserCANopenUiSetting>();
    msgBox = new QUserMessageBox;
    ui->setupUi(this);
    // Closing the window deletes it, so the destructor below runs on close.
    setAttribute(Qt::WA_DeleteOnClose);
    // The request thread is running before any request can be posted, including the project load
    // at the end of the constructor.
    canopenThreadCreat();
    logSettingLoad();

    connect(ui->actEdsFileLoad, &QAction::triggered, this, &QUserMainWindowCANopen::slotEdsFileLoad);
    connect(ui->actProSetting, &QAction::triggered, this, &QUserMainWindowCANopen::slotProcotolParaSet);
    connect(ui->actSave, &QAction::triggered, this, &QUserMainWindowCANopen::slotPrjSave);
    connect(ui->actOpen, &QAction::triggered, this, &QUserMainWindowCANopen::slotPrjLoad);
    connect(ui->actClose, &QAction::triggered, this, &QUserMainWindowCANopen::slotPrjClose);
    connect(ui->actFastOptHelp, &QAction::triggered, this, &QUserMainWindowCANopen::slotFastOptHelp);
    // The pages are built after the thread exists and after the actions are wired.
    centralWidgetCreat();
    // What the panels show now is what the user starts from.
    uiSetting->shownMark();

    // "NULL" is what slotPrjClose stores for a closed project. Neither it nor an empty value
    // triggers a load.
    const QString last = QUserSysCfg::instance()->getString(QStringLiteral("canopenPrjFilePath"));
    // This load does not set prjPickedPath, so prjLoadFinish leaves the stored path as it is.
    if (!last.isEmpty() && last != QLatin1String("NULL"))
        reqPrjLoadPost(last);
}

QUserMainWindowCANopen::~QUserMainWindowCANopen()
{
    // The flag is raised before anything is torn down.
    closing = true;
    // The quick operation rows are stored while their widgets still exist.
    uiSetting->fastOptSave();
    // The request thread goes first: it uses the parser, the lists and the
    // registry pointer of this window.
    if (reqThread) {
        // stop() waits for the loop to end, so no request touches the window's parser or lists
        // after this point.
        reqThread->stop();
        delete reqThread;
        reqThread = nullptr;
    }
    // Requests whose finish notice never reached us.
    for (QUserCANopenReqPara *p : qAsConst(liveParams)) {
        // The parser lives inside uiSetting. The record only borrows it.
        p->parser = nullptr;
        delete p;
    }
    liveParams.clear();
    // The settings read the panels and splitters as they stand and write
    // their files: the widgets are still there.
    uiSetting.reset();
    // From here on no child may call back into this half-destroyed window.
    const QList<QObject *> children = findChildren<QObject *>();
    for (QObject *child : children)
        disconnect(child, nullptr, this, nullptr);
    // The views go before the model they show.
    delete takeCentralWidget();
    delete listenObjModel;
    listenObjModel = nullptr;
    delete msgBox;
    delete ui;
}

// The parser lives inside uiSetting, so this is null once the destructor has reset the settings.
QUserEdsParser *QUserMainWindowCANopen::edsParser() const
{
    return uiSetting ? &uiSetting->edsParser : nullptr;
}

// The thread object is created here on the window's thread, while run() emits from its own. The
// notices therefore reach the slots queued, on the window's thread.
void QUserMainWindowCANopen::canopenThreadCreat()
{
    // There is no parent; the destructor stops and deletes the thread itself.
    reqThread = new QUserCANopenThread;
    connect(reqThread, &QUserCANopenThread::progressNotice, this,
            &QUserMainWindowCANopen::slotCANopenThreadProgressNotice);
    connect(reqThread, &QUserCANopenThread::dictObjValueChangeNotice, this,
            &QUserMainWindowCANopen::slotCANopenThreadDictObjValueChangeNotice);
    reqThread->start(QThread::InheritPriority);
}

void QUserMainWindowCANopen::centralWidgetCreat()
{
    QWidget *central = ui->centralwidget;
    QHBoxLayout *layout = new QHBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    topTab = new QTabWidget;
    topTab->setObjectName(QStringLiteral("tabWidgetTop"));
    topTab->addTab(canopenPageCreat(), QStringLiteral("CANopen"));
    topTab->addTab(edsPageCreat(), QStringLiteral("EDS"));
    topTab->setCurrentIndex(0);
    layout->addWidget(topTab);
    // The EDS page shows node-id formulas for the node the CiA 301 panel
    // addresses.
    if (listenObjModel)
        listenObjModel->nodeIdSet(edsNodeId());
    // Every edit of the Node-ID field reaches the EDS page at once, including partial text that
    // reads as no node.
    if (QLineEdit *node = uiSetting->cia301.w.Cia301NodeId) {
        connect(node, &QLineEdit::textChanged, this, [this] {
            if (listenObjModel)
                listenObjModel->nodeIdSet(edsNodeId());
        });
    }
}

// Any reading below 1 (an empty or zero field, for example) becomes 0, which stands for no node.
int QUserMainWindowCANopen::edsNodeId() const
{
    const int node = uiSetting ? nodeIdRead(uiSetting->cia301.w.Cia301NodeId) : 0;
    return node >= 1 ? node : 0;
}

QWidget *QUserMainWindowCANopen::canopenPageCreat()
{
    QSplitter *splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("splitterCanopenRoot"));
    QWidget *left = new QWidget;
    QVBoxLayout *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    canopenLogTabCreat(leftLayout);
    splitter->addWidget(left);

    rightTab = new QTabWidget;
    rightTab->setObjectName(QStringLiteral("tabWidgetRight"));
    fastOptPage = fastOptPageCreat();
    rightTab->addTab(fastOptPage, tr("快捷操作"));
    rightTab->addTab(cia301PageCreat(), QStringLiteral("CiA301"));
    rightTab->addTab(cia402PageCreat(), QStringLiteral("CiA402"));
    // Only the second index applies to this tab widget. An index out of range leaves the first
    // page shown.
    int first = 0;
    int second = 0;
    uiSetting->tabPageIndexGet(first, second);
    if (second >= 0 && second < rightTab->count())
        rightTab->setCurrentIndex(second);
    // The connection is made after the stored page is restored, so restoring does not write the
    // index back.
    connect(rightTab, &QTabWidget::currentChanged, this, &QUserMainWindowCANopen::slotRightTabPageSwitch);
    // The pages scroll up and down; across, the pane keeps the smallest
    // width its widest page can take (fields narrower, every label and button
    // whole), so no button of a row lies beyond its edge.
    int need = 0;
    // Example: a page whose content needs 420 px, with a 17 px scroll bar and a 1 px frame, asks
    // for 420 + 17 + 2 = 439 px.
    for (int i = 0; i < rightTab->count(); ++i) {
        if (auto *area = qobject_cast<QScrollArea *>(rightTab->widget(i))) {
            if (area->widget())
                need = std::max(need, area->widget()->minimumSizeHint().width()
                                          + area->verticalScrollBar()->sizeHint().width() + 2 * area->frameWidth());
        }
    }
    // Neither pane can be dragged shut, and both may shrink to 160x80 at most before scrolling.
    splitter->addWidget(rightTab);
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    splitterPanesShrinkable(splitter, QSize(160, 80));

    // The settings object is handed the splitter so it can read its state when it saves.
    uiSetting->canopenRootSplitter = splitter;
    uiSetting->splitterPicks.watchSplitter(splitter, QStringLiteral("openCanSpliteRootRate"));
    // A stored state is restored as saved, and LastPaneWidth is never installed. Only a window
    // without one gets the automatic split.
    if (!uiSetting->canopenRootSplitterState.isEmpty()) {
        splitter->restoreState(uiSetting->canopenRootSplitterState);
    } else {
        // The log takes what the window grows or shrinks by; the pages
        // keep their width.
        splitter->setStretchFactor(0, 1);
        splitter->setStretchFactor(1, 0);
        // The log keeps room for its check boxes (its buttons wrap below).
        int logNeed = 16;
        // Example: check boxes 90 and 110 px wide give 16 + 98 + 118 = 232 px kept for the log.
        for (QWidget *c : {static_cast<QWidget *>(logPauseChk), static_cast<QWidget *>(logHeartBeatChk)})
            if (c)
                logNeed += c->sizeHint().width() + 8;
        // Eight pixels are added to the pages' need. The helper is owned by the splitter.
        new LastPaneWidth(splitter, need + 8, logNeed);
    }
    return splitter;
}

QWidget *QUserMainWindowCANopen::edsPageCreat()
{
    QSplitter *root = new QSplitter(Qt::Horizontal);
    root->setObjectName(QStringLiteral("splitterEdsRoot"));
    QSplitter *left = new QSplitter(Qt::Vertical);
    left->setObjectName(QStringLiteral("splitterEdsLeft"));
    QSplitter *right = new QSplitter(Qt::Vertical);
    right->setObjectName(QStringLiteral("splitterEdsRight"));

    left->addWidget(dictTreeCreat());
    left->addWidget(edsInfoCreat());
    right->addWidget(listenListCreat());
    QWidget *bottom = new QWidget;
    QHBoxLayout *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    // The PDO settings scroll when the page is small; the log beside them
    // gives way first.
    QSplitter *bottomSplitter = new QSplitter(Qt::Horizontal);
    // In this inner splitter only the PDO pane is kept from collapsing. The log beside it can be
    // dragged shut.
    bottomSplitter->setObjectName(QStringLiteral("splitterEdsBottom"));
    QScrollArea *pdoArea = new QScrollArea;
    pdoArea->setObjectName(QStringLiteral("scrollAreaPdo"));
    pdoArea->setWidgetResizable(true);
    pdoArea->setFrameShape(QFrame::NoFrame);
    pdoArea->setWidget(pdoPageCreat());
    bottomSplitter->addWidget(pdoArea);
    QWidget *logHost = new QWidget;
    QVBoxLayout *logLayout = new QVBoxLayout(logHost);
    logLayout->setContentsMargins(0, 0, 0, 0);
    edsLogTabCreat(logLayout);
    bottomSplitter->addWidget(logHost);
    // Of any extra width, the PDO settings get three parts and the log one.
    bottomSplitter->setStretchFactor(0, 3);
    bottomSplitter->setStretchFactor(1, 1);
    bottomSplitter->setCollapsible(0, false);
    bottomLayout->addWidget(bottomSplitter);
    right->addWidget(bottom);
    root->addWidget(left);
    root->addWidget(right);

    // Each splitter gets its own floor: a narrow 100 px for the dictionary side, 160 px for the
    // listen side and 120 px for the PDO pane.
    splitterPanesShrinkable(left, QSize(100, 60));
    splitterPanesShrinkable(right, QSize(160, 60));
    splitterPanesShrinkable(bottomSplitter, QSize(120, 60));
    splitterPanesShrinkable(root, QSize(100, 60));
    uiSetting->edsRootSplitter = root;
    uiSetting->edsLeftSplitter = left;
    uiSetting->edsRightSplitter = right;
    uiSetting->splitterPicks.watchSplitter(root, QStringLiteral("dbcEdsSpliteRootRate"));
    uiSetting->splitterPicks.watchSplitter(left, QStringLiteral("dbcEdsSpliteLeftFileRate"));
    uiSetting->splitterPicks.watchSplitter(right, QStringLiteral("dbcEdsSpliteRightListenRate"));
    if (!uiSetting->edsRootSplitterState.isEmpty())
        root->restoreState(uiSetting->edsRootSplitterState);
    else {
        // The default split of 380 to 1140 px matches the 1:3 stretch, so the first show and later
        // resizes keep the same ratio.
        root->setStretchFactor(0, 1);
        root->setStretchFactor(1, 3);
        root->setSizes({380, 1140});
    }
    if (!uiSetting->edsLeftSplitterState.isEmpty())
        left->restoreState(uiSetting->edsLeftSplitterState);
    else {
        left->setStretchFactor(0, 3);
        left->setStretchFactor(1, 1);
    }
    if (!uiSetting->edsRightSplitterState.isEmpty())
        right->restoreState(uiSetting->edsRightSplitterState);
    else {
        // The listen list gets the larger part: its rows are what the page
        // is used for.
        right->setStretchFactor(0, 3);
        right->setStretchFactor(1, 2);
    }
    return root;
}

void QUserMainWindowCANopen::slotRightTabPageSwitch(int index)
{
    // The page index is stored under slot 0, the slot canopenPageCreat reads back as its second
    // value.
    if (index >= 0 && uiSetting)
        uiSetting->tabPageIndexSet(0, index);
}

// ---- binding and receive path -----------------------------------------------------------

void QUserMainWindowCANopen::setDevAdapter(QUserDeviceAdapter *adapter, const QString &id)
{
    // The old adapter's connections to this window are cut only when a different adapter replaces
    // it. Rebinding the same adapter relies on Qt::UniqueConnection to avoid doubled deliveries.
    if (devAdapter && devAdapter != adapter)
        devAdapter->disconnect(this);
    // The channel and adapter are recorded even when the adapter is null.
    devId = id;
    devAdapter = adapter;
    if (!adapter) {
        qDebug() << "ERROR:DBC DevAdapter Set Err, Is NULL...";
        return;
    }
    // qOverload picks the matching slot for each signal: a batch of received frames here, one
    // frame's send result below.
    connect(adapter, &QUserDeviceAdapter::receiveMsg, this,
            qOverload<QString, QVector<QUserCanMsg>>(&QUserMainWindowCANopen::slotCanMsgRec), Qt::UniqueConnection);
    connect(adapter, &QUserDeviceAdapter::sendResultNotify, this,
            qOverload<QString, QUserCanMsg>(&QUserMainWindowCANopen::slotCanMsgRec), Qt::UniqueConnection);
    QUserDevChState state;
    // If the channel's state cannot be read, the connections stay, while fdFlag and the status bar
    // label stay unchanged.
    if (!adapter->devInfoGet(id, &state)) {
        qDebug() << QStringLiteral("ERROR:DBC DevAdapter Set Err, Dev(%1) Info Get Fail...").arg(id);
        return;
    }
    // Whether the channel runs CAN FD is taken from the device state at bind time.
    fdFlag = state.fdEnableGet();
    QLabel *label = new QLabel(tr("当前设备:") + id);
    label->setObjectName(QStringLiteral("labelCurrentDevice"));
    statusBar()->addWidget(label, 0);
}

// This overload and the batch one both go through frameReceive, one frame at a time in the order
// given.
void QUserMainWindowCANopen::slotCanMsgRec(QString deviceId, QUserCanMsg frame)
{
    frameReceive(deviceId, frame);
}

void QUserMainWindowCANopen::slotCanMsgRec(QString deviceId, QVector<QUserCanMsg> frames)
{
    for (const QUserCanMsg &frame : qAsConst(frames))
        frameReceive(deviceId, frame);
}

void QUserMainWindowCANopen::frameReceive(const QString &deviceId, const QUserCanMsg &frame)
{
    // Send-state notices of the senders carry tags below 100.
    if (frame.direction == 1 && (frame.status < 100 || frame.status > 200))
        return;
    // Only two kinds of frame reach the log: received frames, and sent frames whose status is 100
    // to 200. Example: a sent frame with status 50 is dropped, one with status 150 is logged.
    canopenLogAppend(frame, deviceId);
    // The CiA 402 state is checked after every logged frame, from any channel.
    cia402StateCheck();
    // Only our own channel's answers may complete our SDO transfers; the log
    // shows every channel.
    if (frame.direction == 0 && !devId.isEmpty() && deviceId == devId)
        reqCanMsgRecPost(frame);
}

// ---- protocol settings ------------------------------------------------------------------

void QUserMainWindowCANopen::slotProcotolParaSet()
{
    QUserSysCfg *cfg = QUserSysCfg::instance();
    QUserDlgSetting dlg;
    dlg.dlgInitIcon(tr("CANopen设置"), QStringLiteral(":/res/gear.png"));
    // The dialog rows must keep this order: the answers are read back by position as got[0] to
    // got[4].
    QList<QUserDlgSettingItem> rows;
    QUserDlgSettingItem r1;
    r1.itemType = QUserDlgSettingItem::Edit;
    r1.itemName = tr("快捷操作数量:");
    r1.itemValue = QString::number(uiSetting->fastOptList.size());
    r1.itemComment = tr("快捷指令数量");
    rows << r1;
    QUserDlgSettingItem r2;
    r2.itemType = QUserDlgSettingItem::Combo;
    r2.itemName = tr("节点显示格式:");
    r2.comboItems = QStringList{tr("十六进制"), tr("十进制")};
    // A stored value outside 0 to 1 reads as 0.
    r2.comboIndex = cfg->getIntBounded(QStringLiteral("openNodeIdFormat"), 0, 1, 0);
    r2.itemComment = tr("控制报文解析里的节点ID的显示格式");
    rows << r2;
    QUserDlgSettingItem r3;
    r3.itemType = QUserDlgSettingItem::Check;
    r3.itemName = tr("节点过滤:");
    r3.itemValue = tr("使能 ");
    r3.itemChecked = cfg->getIntBounded(QStringLiteral("openFliterNodeEn"), 0, 1, 0) == 1;
    r3.itemComment = tr("只接收指定的节点报文");
    rows << r3;
    QUserDlgSettingItem r4;
    r4.itemType = QUserDlgSettingItem::Edit;
    r4.itemName = tr("开始节点:");
    r4.itemValue = QString::number(fliterBeginNode);
    r4.itemComment = tr("节点过滤功能的开始节点(1-127)");
    rows << r4;
    QUserDlgSettingItem r5;
    r5.itemType = QUserDlgSettingItem::Edit;
    r5.itemName = tr("结束节点:");
    r5.itemValue = QString::number(fliterEndNode);
    r5.itemComment = tr("节点过滤功能的结束节点(1-127)");
    rows << r5;
    dlg.itemsSet(rows);
    // Any result other than 1 leaves every setting as it was.
    if (dlg.dlgExec() != 1)
        return;
    const QList<QUserDlgSettingItem> got = *dlg.itemsGet();
    // Fewer than five answers is treated like a cancel.
    if (got.size() < 5)
        return;

    if (got[0].itemPicked) {
        // Read as typed ("1,000" is a thousand), in the one range the box
        // states: a text that is no count in it (an emptied field, 0 too)
        // keeps the rows as they are and says so. Each row is a row of
        // widgets: a count without bound would build them until memory
        // runs out. A count the user left as shown is no request.
        int64_t n = 0;
        // Example: "1,000" reads as 1000 and is accepted if kFastOptMax allows it. An empty field
        // or 0 fails the range and only brings up the warning.
        if (!typednumber::readWhole(got[0].itemValue, 1, kFastOptMax, &n)) {
            QUserMessageBox::msgWarning(this, tr("错误"), tr("快捷操作数量范围:1-%1").arg(kFastOptMax));
        } else if (int(n) != uiSetting->fastOptList.size()) {
            // The current rows are stored before the count changes and the page is rebuilt.
            uiSetting->fastOptSave();
            uiSetting->fastOptCountSet(int(n));
            fastOptPageRebuild();
        }
    }
    // Only the rows the user used or changed are stored.
    QUserSettingPicks picks;
    picks.pickIf(got[1].itemPicked, QStringLiteral("openNodeIdFormat"));
    picks.pickIf(got[2].itemPicked, QStringLiteral("openFliterNodeEn"));
    // The begin and end nodes are picked together when either row was picked, so they are stored
    // as a pair or not at all.
    picks.pickIf(got[3].itemPicked || got[4].itemPicked, QStringLiteral("openFliterBeginNode"));
    picks.pickIf(got[3].itemPicked || got[4].itemPicked, QStringLiteral("openFliterEndNode"));
    // The writes from here until release() are made under hold.
    picks.hold();
    picks.setInt(QStringLiteral("openNodeIdFormat"), got[1].comboIndex);
    picks.setInt(QStringLiteral("openFliterNodeEn"), got[2].itemChecked ? 1 : 0);

    // Each node as typed, in the range its box states; an emptied node is
    // refused naming it, never taken as the first or last node.
    int64_t begin = 0, end = 0;
    // Example: begin 10 and end 5 reach the third branch, and neither node is written. Only two
    // valid nodes with begin ≤ end are stored, together.
    if (!typednumber::readWhole(got[3].itemValue, 1, 127, &begin)) {
        QUserMessageBox::msgError(this, tr("错误"), tr("[开始节点]:有效范围:") + QStringLiteral("1-127"));
    } else if (!typednumber::readWhole(got[4].itemValue, 1, 127, &end)) {
        QUserMessageBox::msgError(this, tr("错误"), tr("[结束节点]:有效范围:") + QStringLiteral("1-127"));
    } else if (begin > end) {
        QUserMessageBox::msgError(this, tr("错误"), tr("1.节点地址范围:1-127\r\n2.开始节点必须小于等于结束节点"));
    } else {
        picks.setInt(QStringLiteral("openFliterBeginNode"), int(begin));
        picks.setInt(QStringLiteral("openFliterEndNode"), int(end));
    }
    // The other rows' values were already set above, so they are released whether or not the node
    // range was accepted.
    picks.release();
    // The log filter is reloaded from the settings even when nothing changed.
    logSettingLoad();
}

// ---- EDS file and EDS information ---------------------------------------------------------

void QUserMainWindowCANopen::slotEdsFileLoad()
{
    // An empty path means the user cancelled, and no request is posted.
    const QString path =
        QUserPrompt::instance()->getOpenFileName(this, tr("选择EDS文件"), QString(), QStringLiteral("EDS File(*.eds)"));
    if (path.isEmpty())
        return;
    reqEdsFileLoadPost(path);
}

void QUserMainWindowCANopen::edsLoadFinish(QUserCANopenReqPara *p)
{
    // Sections that could not be read are named, whatever came of the load;
    // so is the encoding the text was read in when it is neither UTF-8 nor
    // the program's own code page, and the first line another encoding
    // reads as well.
    const EdsLoadReport &report = edsParser()->loadReport;
    const QString damaged = report.damaged == 0 ? QString()
                                                : tr("%1个段无法读取,第一个:[%2](第%3行)")
                                                      .arg(report.damaged)
                                                      .arg(report.firstDamaged)
                                                      .arg(report.firstDamagedLine);
    // The `after` flag makes the encoding note start with a comma when it follows the
    // damaged-sections note.
    const QString notes = damaged + edsEncodingNote(report, !damaged.isEmpty());
    // A failed load is logged at level 2 and also shown in a warning box. The tables and tree keep
    // what they showed before.
    if (p->result != 0) {
        edsLogAppend(2, tr("加载失败...") + notes);
        QUserMessageBox::msgWarning(this, tr("警告"), tr("加载失败...") + notes);
    } else {
        // The EDS path changes only on success.
        edsPath = p->filePath;
        // The log level shows how the load went. An empty dictionary, damaged sections or an
        // encoding doubt log at level 1. A clean load logs at level 0, with or without an encoding
        // note.
        if (edsParser()->dictObjList.isEmpty())
            edsLogAppend(1, tr("EDS文件") + tr("空!") + notes);
        else if (!damaged.isEmpty() || report.encodingDoubtLine != 0)
            edsLogAppend(1, tr("加载完成") + QStringLiteral(",") + notes);
        else if (!notes.isEmpty())
            edsLogAppend(0, tr("加载成功") + QStringLiteral(",") + notes);
        else
            edsLogAppend(0, tr("加载成功"));
        edsInfoTableUpdate();
        edsTreeUpdate();
    }
    // The record only borrowed the parser. The pointer is cleared before the record is freed.
    p->parser = nullptr;
}

QString QUserMainWindowCANopen::edsEncodingNote(const EdsLoadReport &report, bool after)
{
    // UTF-8 (ASCII among it) needs no word; neither does the program's own
    // code page unless a line of it reads in another encoding too.
    const bool own = report.encoding == QLatin1String("GB18030");
    if (report.encoding.isEmpty() || report.encoding == QLatin1String("UTF-8")
        || (own && report.encodingDoubtLine == 0))
        return QString();
    QString note = (after ? QStringLiteral(",") : QString()) + tr("按%1编码读取").arg(report.encoding);
    if (report.encodingDoubtLine != 0)
        note += QStringLiteral(",")
                + tr("第%1行按%2也能读,编码可能有误")
                      .arg(report.encodingDoubtLine)
                      .arg(own ? QStringLiteral("CP1252") : QStringLiteral("GB18030"));
    return note;
}

void QUserMainWindowCANopen::slotEdsFileInfoTypeChange(int)
{
    edsInfoTableUpdate();
}

void QUserMainWindowCANopen::edsInfoTableUpdate()
{
    if (!edsInfoTable || !edsInfoTypeCombo)
        return;
    // The old rows are removed first, so switching the combo never mixes the two tables.
    edsInfoTable->setRowCount(0);
    const QUserEdsParser *parser = edsParser();
    QList<QPair<QString, QString>> rows;
    // The table shows device information whenever the combo's text is not the translated
    // file-information entry.
    if (edsInfoTypeCombo->currentText() == tr("文件信息")) {
        const EdsFileInfo &f = parser->fileInfo;
        // Dates and times are joined with a space into one row each.
        rows << qMakePair(QStringLiteral("FileName"), f.FileName)
             << qMakePair(QStringLiteral("Description"), f.Description)
             << qMakePair(QStringLiteral("FileVersion"), f.FileVersion)
             << qMakePair(QStringLiteral("FileRevision"), f.FileRevision)
             << qMakePair(QStringLiteral("CreatedBy"), f.CreatedBy)
             << qMakePair(QStringLiteral("CreationTime"), f.CreationDate + QLatin1Char(' ') + f.CreationTime)
             << qMakePair(QStringLiteral("ModifiedBy"), f.ModifiedBy)
             << qMakePair(QStringLiteral("ModificationTime"),
                          f.ModificationDate + QLatin1Char(' ') + f.ModificationTime);
    } else {
        const EdsDeviceInfo &d = parser->deviceInfo;
        rows << qMakePair(QStringLiteral("Vendorname"), d.VendorName)
             << qMakePair(QStringLiteral("VendorNumber"), d.VendorNumber)
             << qMakePair(QStringLiteral("ProductName"), d.ProductName)
             << qMakePair(QStringLiteral("ProductNumber"), d.ProductNumber)
             << qMakePair(QStringLiteral("RevisionNumber"), d.RevisionNumber)
             << qMakePair(QStringLiteral("OrderCode"), d.OrderCode)
             << qMakePair(QStringLiteral("NrOfRXPDO"), QString::number(d.NrOfRXPDO))
             << qMakePair(QStringLiteral("NrOfTXPDO"), QString::number(d.NrOfTXPDO));
    }
    for (const auto &row : qAsConst(rows)) {
        const int r = edsInfoTable->rowCount();
        edsInfoTable->insertRow(r);
        edsInfoTable->setItem(r, 0, new QTableWidgetItem(row.first));
        QTableWidgetItem *value = new QTableWidgetItem(row.second);
        value->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        edsInfoTable->setItem(r, 1, value);
        // The row heights are refitted after every insert, so long descriptions wrap to full
        // height.
        edsInfoTable->resizeRowsToContents();
    }
}

// ---- projects ---------------------------------------------------------------------------

void QUserMainWindowCANopen::slotPrjLoad()
{
    const QString path =
        QUserPrompt::instance()->getOpenFileName(this, tr("打开工程"), QString(), QStringLiteral("PRJ File(*.prj)"));
    if (path.isEmpty())
        return;
    // Only a project chosen here becomes the stored path once it loads (see prjLoadFinish).
    prjPickedPath = path;
    reqPrjLoadPost(path);
}

void QUserMainWindowCANopen::prjLoadFinish(QUserCANopenReqPara *p)
{
    // The project is deleted here and the pointer cleared, so paraFree's destructor does not free
    // it a second time.
    if (p->result != 0 || !p->project) {
        edsLogAppend(2, tr("加载失败"));
        QUserMessageBox::msgWarning(this, tr("警告"), tr("加载失败"));
        delete p->project;
        p->project = nullptr;
        return;
    }
    QUserCANopenPrj *prj = p->project;
    if (listenObjModel) {
        listenObjModel->clear();
        // The loaded rows hold no node's values yet, so answers tagged with an old rowsNode no
        // longer reach them.
        listenNode = -1;
        QList<QUserDictObj> listen;
        prj->listenDictObjListGet(listen);
        for (const QUserDictObj &obj : qAsConst(listen))
            listenObjModel->dictObjAdd(obj);
        // The columns fit what was loaded, not the empty list they were
        // sized for ("0x1..." otherwise).
        listenObjModel->rowsFill();
        if (listenView)
            listenView->resizeColumnsToContents();
    }
    // The loaded PDO lists replace the parser's whole lists, not just their entries.
    QUserEdsParser *parser = edsParser();
    QList<QUserDictObj> rx;
    prj->rxPdoDictObjListGet(rx);
    parser->rxPdoList = rx;
    QList<QUserDictObj> tx;
    prj->txPdoDictObjListGet(tx);
    parser->txPdoList = tx;
    pdoTreeUpdate();
    pdoSettingShow();
    qDebug() << QStringLiteral("CANOPEN Prj File %1<msg:%2,sig:%3> Load Success...")
                    .arg(p->filePath)
                    .arg(tx.size())
                    .arg(tx.size());
    edsLogAppend(0, tr("加载成功"));
    // The stored path changes only when this load is the one the user picked. The startup reload
    // leaves it as it is.
    if (p->filePath == prjPickedPath)
        QUserSettingPicks::pickNow(QStringLiteral("canopenPrjFilePath"), p->filePath);
    setWindowTitle(QFileInfo(p->filePath).fileName());

    QString eds;
    prj->edsFilePathGet(eds);
    // A project that names an EDS file posts its load as a separate request. Its result arrives
    // through its own finish notice.
    if (!eds.isEmpty()) {
        edsLogAppend(0, tr("检测到EDS文件..."));
        reqEdsFileLoadPost(eds);
    }
    // The project has been copied into the model and the parser, so it is freed here and cleared
    // so the record does not free it again.
    delete p->project;
    p->project = nullptr;
}

void QUserMainWindowCANopen::slotPrjSave()
{
    // A PDO setting still typed that does not read is told of, not saved
    // as the value it had without a word.
    if (!pdoFieldsCheck())
        return;
    // The fields are checked before the file dialog opens, so a bad field never reaches the save
    // request.
    const QString path =
        QUserPrompt::instance()->getSaveFileName(this, tr("保存"), QStringLiteral("../"), QStringLiteral("PRJ File(*.prj);"));
    if (path.isEmpty())
        return;
    reqPrjSavePost(path);
}

void QUserMainWindowCANopen::prjSaveFinish(QUserCANopenReqPara *p)
{
    // An empty failure path means the save was refused before the file was touched. The message
    // then names the file with a generic reason.
    if (p->result != 0) {
        // The whole name and the reason, as the save path told it on the
        // request thread (a refusal before the save names the file alone).
        const QString text = p->saveFailure.path.isEmpty()
                                 ? QUserFileSave::failedSaveText(
                                       p->filePath, QCoreApplication::translate("QUserFileSave", "原因不明"))
                                 : QUserFileSave::failedSaveText(p->saveFailure);
        edsLogAppend(2, text);
        QUserMessageBox::msgWarning(this, tr("警告"), text);
    } else {
        // A successful save always becomes the stored project path, unlike a load.
        setWindowTitle(QFileInfo(p->filePath).fileName());
        QUserSettingPicks::pickNow(QStringLiteral("canopenPrjFilePath"), p->filePath);
        edsLogAppend(0, tr("保存成功!"));
        msgBox->tipSuccess(this, tr("保存成功!"), 1000);
    }
    // Each owned member is freed and cleared here, so the record's own destructor in paraFree
    // finds nothing left to free.
    delete p->project;
    p->project = nullptr;
    delete p->listenList;
    p->listenList = nullptr;
    delete p->rxPdoList;
    p->rxPdoList = nullptr;
    delete p->txPdoList;
    p->txPdoList = nullptr;
}

void QUserMainWindowCANopen::slotPrjClose()
{
    // Any answer other than 1 keeps the project open.
    if (QUserMessageBox::msgQuestionEx(this, tr("警告"), tr("是否关闭当前工程?")) != 1)
        return;
    if (edsInfoTable)
        edsInfoTable->setRowCount(0);
    if (dictTree)
        dictTree->clear();
    QUserEdsParser *parser = edsParser();
    // The PDO entries stay in the lists. Only their mapped children are cleared.
    for (QUserDictObj &pdo : parser->rxPdoList)
        pdo.childList.clear();
    for (QUserDictObj &pdo : parser->txPdoList)
        pdo.childList.clear();
    pdoTreeUpdate();
    if (listenObjModel)
        listenObjModel->clear();
    listenNode = -1;
    setWindowTitle(QStringLiteral("CANopen"));
    // "NULL" tells the constructor at the next start that no project is open.
    QUserSettingPicks::pickNow(QStringLiteral("canopenPrjFilePath"), QStringLiteral("NULL"));
}

// ---- request notices ----------------------------------------------------------------------

void QUserMainWindowCANopen::slotCANopenThreadProgressNotice(void *param, int stage, int)
{
    auto *p = static_cast<QUserCANopenReqPara *>(param);
    // A record no longer in liveParams is ignored without being dereferenced, which covers one
    // already freed.
    if (!p || !liveParams.contains(p))
        return;
    if (stage == 0) {
        // Every request except a received frame gets one modal waiting dialog. The check on the
        // record's dialog keeps it to one per record.
        if (p->kind != QUserCANopenThread::ReqCanMsgRec && !p->waitDialog) {
            QUserLoadingDialog *dlg = new QUserLoadingDialog(this);
            dlg->setTipsText(tr("操作中,请等待..."));
            dlg->setCancelBtnShow(false);
            dlg->setModal(true);
            dlg->moveToCenter(this);
            dlg->show();
            p->waitDialog = dlg;
        }
        return;
    }
    // Stages other than 0 and 1 are ignored.
    if (stage != 1)
        return;
    // Frame list and received-frame records fall through to default and are only freed.
    switch (p->kind) {
    case QUserCANopenThread::ReqEdsFileLoad:
        edsLoadFinish(p);
        break;
    case QUserCANopenThread::ReqPrjLoad:
        prjLoadFinish(p);
        break;
    case QUserCANopenThread::ReqPrjSave:
        prjSaveFinish(p);
        break;
    case QUserCANopenThread::ReqSdoTransfer:
    case QUserCANopenThread::KindPdoDownload:
    case QUserCANopenThread::KindPdoUpload:
        sdoReqFinish(p);
        break;
    case QUserCANopenThread::KindCia402PosStart:
        cia402PosStartFinish(p);
        break;
    default:
        break;
    }
    // Every finish notice, whatever its kind, ends with the record being freed.
    paraFree(p);
}

void QUserMainWindowCANopen::paraFree(QUserCANopenReqPara *p)
{
    // The record leaves the live set first, so any later notice carrying this pointer is ignored.
    liveParams.remove(p);
    p->parser = nullptr; // never ours to free
    delete p;
}

// ---- help -------------------------------------------------------------------------------

void QUserMainWindowCANopen::slotFastOptHelp()
{
    const QString sep = QStringLiteral("\r\n");
    const QStringList fast{
        tr("格式:帧类型+帧ID+帧数据"),
        tr("用例模板:") + QStringLiteral("S,D,123,00 01 02 03 04 05 06 07"),
        tr("用例解析:") + tr("标准帧,数据帧,ID=0x123,数据:00 01 02 03 04 05 06 07"),
        tr("帧格式:") + tr("S=标准帧 E=扩展帧"),
        tr("帧类型:") + tr("D=数据帧 R=远程帧"),
        tr("数字格式:") + tr("ID和数据都使用16进制格式,数据每1字节用1个空格隔开"),
    };
    const QStringList eds{
        tr("用途:通过EDS文件直接对设备进行字典对象操作"),
        tr("用法:导入EDS文件后,用鼠标拖拽左侧栏的字典对象到监听列表即可操作"),
        tr("字典对象值修改:鼠标双击监听表格里的单元格->改值->写入"),
        tr("重要事项:操作前先在CiA301页面设置好目标Node-ID"),
    };
    QUserDlgInfo dlg;
    dlg.dlgInitIcon(tr("快捷帮助"), QStringLiteral(":/res/msg_icon_info.png"));
    // The box has two rows, quick operations and the EDS page, each with its lines joined by CRLF.
    dlg.infoSet({QStringList{tr("快捷操作页面"), fast.join(sep)}, QStringList{tr("EDS页面"), eds.join(sep)}});
    // Every line whole: the text column as wide as its longest line (within
    // reason, wrapping beyond), the rows as high as their lines, and the box
    // as large as the table.
    if (QTableWidget *t = dlg.tableWidget()) {
        t->setWordWrap(true);
        t->setTextElideMode(Qt::ElideNone);
        t->resizeColumnToContents(0);
        const QFontMetrics fm(t->font());
        int longest = 0;
        for (const QString &line : fast + eds)
            longest = std::max(longest, fm.horizontalAdvance(line));
        // Example: a longest line of 300 px gives a 316 px column. One of 900 px is capped at 720,
        // and the rows wrap beyond that.
        t->setColumnWidth(1, std::min(longest + 16, 720));
        t->resizeRowsToContents();
        int height = 2 * t->frameWidth();
        for (int r = 0; r < t->rowCount(); ++r)
            height += t->rowHeight(r);
        const int width = t->columnWidth(0) + t->columnWidth(1) + 2 * t->frameWidth();
        // The box only grows, never shrinks, with 40 px added around the table's width and height.
        dlg.resize(std::max(dlg.width(), width + 40), std::max(dlg.height(), height + 40));
    }
    dlg.dlgExec();
}
