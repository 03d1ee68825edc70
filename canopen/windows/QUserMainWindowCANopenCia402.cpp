// The "CiA402" page of the CANopen window: start, stop and reset a drive,
// run it in profile velocity, torque or position mode, and show whether its
// node reports itself operational. Every button posts a paced frame list to
// the request thread; the GUI thread never waits for the bus.
#include "canopen/windows/QUserMainWindowCANopen.h"
#include "core/QUserTypedNumber.h"

#include "canopen/QUserCANopenUiSetting.h"
#include "canopen/windows/QUserCANopenThread.h"
#include "widgets/QUserMessageBox.h"

#include <QDebug>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The fields' numbers as typed, handed to the one reader as they stand
// (blanks around taken, digits grouped by thousands taken, "5 6" refused). A
// field is checked by cia402FieldCheck before its number is used: one it
// refused never comes here with a value.
bool fieldNumber(const QLineEdit *e, bool isSigned, int64_t *value)
{
    // Null edits count as refused. Signed fields accept INT32_MIN to INT32_MAX and unsigned ones 0
    // to UINT32_MAX, so "4294967295" passes as unsigned but not as signed, and "-1" passes only as
    // signed.
    return e && typednumber::readWhole(e->text(), isSigned ? INT32_MIN : 0,
                                       isSigned ? INT32_MAX : int64_t(UINT32_MAX), value);
}

// Yields 0 for a refused text, which is why every caller checks the field with cia402FieldCheck
// first; the narrowing keeps the value because the reader already held it to the int32 range.
int32_t signedOf(QLineEdit *e)
{
    int64_t v = 0;
    return fieldNumber(e, true, &v) ? int32_t(v) : 0;
}

// Carries the full unsigned range in an int32_t bit pattern; the callers that need the number
// convert it back with uint32_t(...), so 4294967295 survives the round trip.
int32_t unsignedOf(QLineEdit *e)
{
    int64_t v = 0;
    return fieldNumber(e, false, &v) ? int32_t(uint32_t(v)) : 0;
}

// The edit has no parent until it is added to a layout. Its text starts from the saved setting
// passed in.
QLineEdit *field(const char *name, const QString &text)
{
    QLineEdit *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setText(text);
    return e;
}

// Like field: an unparented button named for lookup, owned once it is placed in a layout.
QPushButton *button(const char *name, const QString &text)
{
    QPushButton *b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// Builds the page inside a scroll area and stores every input field in uiSetting->cia402.w, which
// the checks and slots read later. The start buttons and the state button are kept as members so
// cia402PanelRefresh can update them; the refresh at the end sets their first state.
QWidget *QUserMainWindowCANopen::cia402PageCreat()
{
    QUserCia402UiSetting &s = uiSetting->cia402;
    QUserCia402UiSetting::Widgets &w = s.w;
    const QFont yahei(QStringLiteral("Microsoft YaHei"));
    // Every tool button's fixed size is derived from this height plus a margin.
    const int fontHeight = QFontMetrics(yahei).height();

    QScrollArea *area = new QScrollArea;
    area->setObjectName(QStringLiteral("scrollAreaCia402"));
    // Lets the page track the scroll area's width, so only height overflow scrolls.
    area->setWidgetResizable(true);
    QWidget *page = new QWidget;
    QPalette pal = page->palette();
    pal.setBrush(QPalette::Window, Qt::white);
    page->setPalette(pal);
    // Without auto-fill the white Window brush set in the palette would not be painted.
    page->setAutoFillBackground(true);
    QVBoxLayout *layout = new QVBoxLayout(page);

    QHBoxLayout *nodeRow = new QHBoxLayout;
    nodeRow->addWidget(new QLabel(QStringLiteral("Node-ID:")));
    w.Cia402NodeId = field("lineEditCia402NodeId", s.Cia402NodeId);
    w.Cia402NodeId->setPlaceholderText(QStringLiteral("1-127"));
    nodeRow->addWidget(w.Cia402NodeId);
    QLabel *hint = new QLabel(tr("(有效值:10进制数1-127)"));
    // Disabled only to draw the hint greyed; it takes no input anyway.
    hint->setEnabled(false);
    // It wraps rather than widen the page.
    hint->setWordWrap(true);
    // Stretch 1 gives the hint the spare width to wrap into.
    nodeRow->addWidget(hint, 1);
    nodeRow->addStretch();
    layout->addLayout(nodeRow);
    QFrame *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    // node state
    QGroupBox *stateGroup = new QGroupBox(tr("设备状态"));
    QHBoxLayout *stateRow = new QHBoxLayout(stateGroup);
    stateRow->addWidget(new QLabel(tr("节点状态:")));
    cia402StateBtn = new QToolButton;
    cia402StateBtn->setObjectName(QStringLiteral("toolButtonCia402State"));
    cia402StateBtn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    cia402StateBtn->setIconSize(QSize(32, 32));
    cia402StateBtn->setStyleSheet(QStringLiteral("QToolButton{padding-top:12px}"));
    cia402StateBtn->setFont(yahei);
    // Wide enough for the longest of the state texts.
    int stateWidth = fontHeight + 48;
    for (const QString &t : {tr("操作状态"), QString(tr("非") + tr("操作状态")), tr("状态未知")})
        stateWidth = std::max(stateWidth, QFontMetrics(yahei).horizontalAdvance(t) + 16);
    cia402StateBtn->setFixedSize(stateWidth, fontHeight + 48);
    stateRow->addWidget(cia402StateBtn);
    stateRow->addStretch();
    layout->addWidget(stateGroup);

    // device operations
    QGroupBox *opGroup = new QGroupBox(tr("设备操作"));
    QHBoxLayout *opRow = new QHBoxLayout(opGroup);
    // One table row per NMT button; the pointer-to-member slot lets the loop below connect each
    // button without naming the slot.
    struct Op {
        const char *name;
        const char *icon;
        QString text;
        void (QUserMainWindowCANopen::*slot)();
    };
    const Op ops[] = {
        {"toolButtonCia402Start", ":/res/play.png", tr("启动"), &QUserMainWindowCANopen::slotCia402NmtStart},
        {"toolButtonCia402Stop", ":/res/stop.png", tr("停止"), &QUserMainWindowCANopen::slotCia402NmtStop},
        {"toolButtonCia402Restart", ":/res/restart.png", tr("重置"), &QUserMainWindowCANopen::slotCia402NmtRestart},
    };
    // Only the first button in the table is auto-raised; the flag is cleared after the first pass.
    bool first = true;
    for (const Op &op : ops) {
        QToolButton *b = new QToolButton;
        b->setObjectName(QLatin1String(op.name));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIcon(QIcon(QLatin1String(op.icon)));
        b->setIconSize(QSize(32, 32));
        b->setText(op.text);
        b->setStyleSheet(QStringLiteral("QToolButton{padding-top:12px}"));
        b->setFont(yahei);
        // The size comes from the pixmap, but never below 32. With a 24x24 icon and fontHeight 20
        // both sides are 32+20+16 = 68; an image that fails to load has size 0x0 and also falls
        // back to 32.
        const QSize image = QPixmap(QLatin1String(op.icon)).size();
        const int side = std::max(32, image.width()) + fontHeight + 16;
        b->setFixedSize(side, std::max(32, image.height()) + fontHeight + 16);
        b->setAutoRaise(first);
        first = false;
        connect(b, &QToolButton::clicked, this, op.slot);
        opRow->addWidget(b);
    }
    opRow->addStretch();
    layout->addWidget(opGroup);

    // servo control
    QGroupBox *servoGroup = new QGroupBox(tr("伺服控制"));
    QVBoxLayout *servoLayout = new QVBoxLayout(servoGroup);
    QTabWidget *modes = new QTabWidget;
    modes->setObjectName(QStringLiteral("tabWidgetCia402Modes"));
    servoLayout->addWidget(modes);

    // Column 3 takes the spare width, so the label, edit and unit columns 0-2 keep their natural
    // sizes.
    auto grid = [](QWidget *host) {
        QGridLayout *g = new QGridLayout(host);
        g->setColumnStretch(3, 1);
        return g;
    };
    // Lays out one labelled input per grid row: the name in column 0, the edit in 1 and the unit
    // in 2.
    auto row = [](QGridLayout *g, int r, const QString &name, QLineEdit *edit, const QString &unit) {
        g->addWidget(new QLabel(name), r, 0);
        g->addWidget(edit, r, 1);
        g->addWidget(new QLabel(unit), r, 2);
    };

    // velocity
    QWidget *vel = new QWidget;
    QGridLayout *vg = grid(vel);
    w.lineEditVelDstSpeed = field("lineEditVelDstSpeed", s.lineEditVelDstSpeed);
    w.lineEditVelAccSpeed = field("lineEditVelAccSpeed", s.lineEditVelAccSpeed);
    w.lineEditVelDecSpeed = field("lineEditVelDecSpeed", s.lineEditVelDecSpeed);
    row(vg, 0, tr("目标速度"), w.lineEditVelDstSpeed, tr("转/分钟"));
    row(vg, 1, tr("加速速度"), w.lineEditVelAccSpeed, tr("转/分钟"));
    row(vg, 2, tr("减速速度"), w.lineEditVelDecSpeed, tr("转/分钟"));
    // Kept as a member so cia402PanelRefresh can disable it while velRunning is set.
    velStartBtn = button("pushButtonVelStart", tr("开始"));
    QPushButton *velStop = button("pushButtonVelStop", tr("结束"));
    QHBoxLayout *vb = new QHBoxLayout;
    vb->addStretch();
    vb->addWidget(velStartBtn);
    vb->addWidget(velStop);
    // The button row spans all four columns at row 3; the stretch on row 4 keeps the rows packed
    // at the top.
    vg->addLayout(vb, 3, 0, 1, 4);
    vg->setRowStretch(4, 1);
    connect(velStartBtn, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia402VelStart);
    connect(velStop, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia402VelStop);
    modes->addTab(vel, tr("速度模式"));

    // torque
    QWidget *tor = new QWidget;
    QGridLayout *tg = grid(tor);
    // Spans the three field columns above the torque inputs.
    tg->addWidget(new QLabel(tr("扭矩单位:1/1000×额定扭矩")), 0, 0, 1, 3);
    w.lineEditTorDst = field("lineEditTorDst", s.lineEditTorDst);
    w.lineEditTorSlope = field("lineEditTorSlope", s.lineEditTorSlope);
    row(tg, 1, tr("目标扭矩"), w.lineEditTorDst, tr("范围:") + QStringLiteral("1-1000"));
    row(tg, 2, tr("扭矩斜率"), w.lineEditTorSlope, tr("1秒时间内变化的扭矩"));
    // Kept as a member for the same enabling rule as velStartBtn, driven by torRunning.
    torStartBtn = button("pushButtonTorStart", tr("开始"));
    QPushButton *torStop = button("pushButtonTorStop", tr("结束"));
    QHBoxLayout *tb = new QHBoxLayout;
    tb->addStretch();
    tb->addWidget(torStartBtn);
    tb->addWidget(torStop);
    tg->addLayout(tb, 3, 0, 1, 4);
    tg->setRowStretch(4, 1);
    connect(torStartBtn, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia402TorStart);
    connect(torStop, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia402TorStop);
    modes->addTab(tor, tr("扭矩模式"));

    // position: the first field is the profile velocity (0x6081) the move
    // runs at; its settings key keeps its old name.
    QWidget *pos = new QWidget;
    QGridLayout *pg = grid(pos);
    w.linEditPosAAccSpeed = field("linEditPosAAccSpeed", s.linEditPosAAccSpeed);
    w.linEditPosAccSpeed = field("linEditPosAccSpeed", s.linEditPosAccSpeed);
    w.linEditPosDecSpeed = field("linEditPosDecSpeed", s.linEditPosDecSpeed);
    w.lineEditPosAbsDst = field("lineEditPosAbsDst", s.lineEditPosAbsDst);
    w.linEditPosRelDst = field("linEditPosRelDst", s.linEditPosRelDst);
    row(pg, 0, tr("轮廓速度"), w.linEditPosAAccSpeed, tr("转/分钟"));
    row(pg, 1, tr("加速速度"), w.linEditPosAccSpeed, tr("转/分钟"));
    row(pg, 2, tr("减速速度"), w.linEditPosDecSpeed, tr("转/分钟"));
    row(pg, 3, tr("绝对目标"), w.lineEditPosAbsDst, tr("单位:PUU"));
    QPushButton *absStart = button("pushButtonPosAbsStart", tr("开始"));
    QPushButton *absStop = button("pushButtonPosAbsStop", tr("结束"));
    // The move buttons sit in columns 3 and 4 on the row of their own target field, so each target
    // has its own start and stop.
    pg->addWidget(absStart, 3, 3, Qt::AlignRight);
    pg->addWidget(absStop, 3, 4);
    row(pg, 4, tr("相对目标"), w.linEditPosRelDst, tr("单位:PUU"));
    QPushButton *relStart = button("pushButtonPosRelStart", tr("开始"));
    QPushButton *relStop = button("pushButtonPosRelStop", tr("结束"));
    pg->addWidget(relStart, 4, 3, Qt::AlignRight);
    pg->addWidget(relStop, 4, 4);
    pg->setRowStretch(5, 1);
    connect(absStart, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia402PosAbsMoveStart);
    connect(absStop, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia402PosAbsMoveStop);
    connect(relStart, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia402PosRelMoveStart);
    connect(relStop, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia402PosRelMoveStop);
    modes->addTab(pos, tr("位置模式"));
    layout->addWidget(servoGroup);
    layout->addStretch();
    area->setWidget(page);

    // The indicator follows the node the field names.
    // A text that names no node (empty, half typed) leaves it where it was.
    const int shown = nodeIdRead(w.Cia402NodeId);
    cia402ShownNode = shown >= 0 ? shown : s.nodeId;
    // The field is read again through uiSetting on each change. Only a valid node moves the
    // indicator, and cia402StateCheck redraws only if that node's state differs from the cached
    // one.
    connect(w.Cia402NodeId, &QLineEdit::textChanged, this, [this] {
        const int node = nodeIdRead(uiSetting->cia402.w.Cia402NodeId);
        if (node < 0)
            return;
        cia402ShownNode = node;
        cia402StateCheck();
    });
    // Sets the start buttons and the indicator before the page is first shown.
    cia402PanelRefresh();
    return area;
}

// ---- checks -------------------------------------------------------------------------------

bool QUserMainWindowCANopen::cia402NodeIdGet()
{
    // The panel drives one drive: every button, its NMT ones too, means
    // that node.
    return nodeIdTake(uiSetting->cia402.w.Cia402NodeId, &uiSetting->cia402.nodeId, NodeScope::One);
}

// Shows a warning and returns false for a null or blank field; otherwise it range-checks the text
// the same way fieldNumber will later read it. Callers that pass no isSigned get the unsigned
// range.
bool QUserMainWindowCANopen::cia402FieldCheck(QLineEdit *edit, const QString &word, bool isSigned)
{
    if (!edit || edit->text().trimmed().isEmpty()) {
        QUserMessageBox::msgWarning(this, tr("错误"), word + tr("不能为空!"));
        return false;
    }
    // A text that is no number in the object's range is refused: sent as
    // 0 it would stop the drive, or move it somewhere else than typed.
    int64_t v = 0;
    if (fieldNumber(edit, isSigned, &v))
        return true;
    // The refusal names the accepted range, for example "0-4294967295" for an unsigned field.
    fieldRefused(word, QStringLiteral("%1-%2").arg(isSigned ? qint64(INT32_MIN) : 0).arg(isSigned ? qint64(INT32_MAX) : qint64(UINT32_MAX)));
    return false;
}

// The && chain stops at the first failure, so the node is checked first and only one problem is
// reported per press. The target speed is signed; acceleration and deceleration are unsigned.
bool QUserMainWindowCANopen::cia402VelInputCheck()
{
    const QUserCia402UiSetting::Widgets &w = uiSetting->cia402.w;
    return cia402NodeIdGet() && cia402FieldCheck(w.lineEditVelDstSpeed, tr("目标速度"), true)
        && cia402FieldCheck(w.lineEditVelAccSpeed, tr("加速度"))
        && cia402FieldCheck(w.lineEditVelDecSpeed, tr("减速度"));
}

// The target torque is signed and the slope is unsigned; the node is checked first, as in the
// velocity case.
bool QUserMainWindowCANopen::cia402TorInputCheck()
{
    const QUserCia402UiSetting::Widgets &w = uiSetting->cia402.w;
    return cia402NodeIdGet() && cia402FieldCheck(w.lineEditTorDst, tr("目标扭矩"), true)
        && cia402FieldCheck(w.lineEditTorSlope, tr("扭矩斜率"));
}

// Checks only the three profile fields shared by both moves; each move start checks its own target
// field after this.
bool QUserMainWindowCANopen::cia402PosInputCheck()
{
    const QUserCia402UiSetting::Widgets &w = uiSetting->cia402.w;
    return cia402NodeIdGet() && cia402FieldCheck(w.linEditPosAAccSpeed, tr("轮廓速度"))
        && cia402FieldCheck(w.linEditPosAccSpeed, tr("加速度"))
        && cia402FieldCheck(w.linEditPosDecSpeed, tr("减速度"));
}

// ---- panel state ----------------------------------------------------------------------------

int QUserMainWindowCANopen::cia402PanelNode() const
{
    // Returns the node the field currently names, which may differ from uiSetting->cia402.nodeId,
    // the node taken at the last button press.
    return cia402ShownNode;
}

void QUserMainWindowCANopen::cia402StateCheck()
{
    // The node of the panel on this window's own channel only.
    const int state = decoder.nodeStateOf(cia402PanelNode(), devId);
    // An unchanged state skips the redraw, so frequent checks cost nothing.
    if (state == cia402.nodeState)
        return;
    cia402.nodeState = state;
    cia402PanelRefresh();
}

void QUserMainWindowCANopen::cia402PanelRefresh()
{
    // A running flag keeps its Start button disabled until the matching stop slot clears it.
    if (velStartBtn)
        velStartBtn->setEnabled(!uiSetting->cia402.velRunning);
    if (torStartBtn)
        torStartBtn->setEnabled(!uiSetting->cia402.torRunning);
    // Called before the page exists as well, so each widget is null-checked.
    if (!cia402StateBtn)
        return;
    // The NMT state is known only from what the node itself said: its
    // heartbeat, a node-guarding answer or its boot-up message. A node not
    // heard from (no heartbeat configured) may well be running: the page
    // says it does not know rather than that the node is not operational.
    switch (cia402.nodeState) {
    // State 2 is the only one drawn as operational.
    case 2:
        cia402StateBtn->setIcon(QIcon(QStringLiteral(":/res/unlock.png")));
        cia402StateBtn->setText(tr("操作状态"));
        cia402StateBtn->setToolTip(QString());
        break;
    // These three values share the locked icon and the "not operational" text, with no tooltip.
    case 0:
    case 1:
    case 3:
        cia402StateBtn->setIcon(QIcon(QStringLiteral(":/res/lock.png")));
        cia402StateBtn->setText(tr("非") + tr("操作状态"));
        cia402StateBtn->setToolTip(QString());
        break;
    // Any other value, including a node never heard from, shows the question icon and a tooltip
    // about configuring a heartbeat.
    default:
        cia402StateBtn->setIcon(QIcon(QStringLiteral(":/res/msg_icon_question.png")));
        cia402StateBtn->setText(tr("状态未知"));
        cia402StateBtn->setToolTip(tr("未收到该节点的心跳、节点守护应答或启动报文,NMT状态未知(可为节点配置心跳)"));
        break;
    }
}

// The one route for this panel's frame lists to the request thread.
void QUserMainWindowCANopen::cia402ListPost(const QVector<QUserCanMsg> &list)
{
    reqMsgListSendPost(list);
}

// Nothing moves here. The request reads statusword then mode display by SDO and carries the move
// along, so the reply handler can build the frames from what the drive reported. The return value
// is ignored by both move slots.
bool QUserMainWindowCANopen::reqCia402PosStartPost(const QUserCia402Move &move)
{
    // The drive's statusword and mode first: a drive already in "Operation
    // enabled" (a move under way) must not be sent Shutdown.
    QUserDictObj statusword;
    statusword.index = 0x6041;
    statusword.DataType = 0x06; // UNSIGNED16
    statusword.ParameterName = QStringLiteral("Statusword");
    QUserDictObj mode;
    mode.index = 0x6061;
    mode.DataType = 0x02; // INTEGER8
    mode.ParameterName = QStringLiteral("Modes of operation display");
    QUserCANopenReqPara *p = paraNew(QUserCANopenThread::KindCia402PosStart);
    // The order matters: cia402PosStartFinish takes index 0 as the statusword and index 1 as the
    // mode.
    p->sdoList = new QVector<QUserDictObj>{statusword, mode};
    // The node stored by the cia402NodeIdGet call that ran inside the input check just before.
    p->nodeId = uiSetting->cia402.nodeId;
    p->cia402Move = move;
    return reqPost(QUserCANopenThread::ReqSdoTransfer, p);
}

void QUserMainWindowCANopen::cia402PosStartFinish(QUserCANopenReqPara *p)
{
    // What could be read decides; a drive that did not answer gets the
    // whole enable sequence, as one that is not enabled.
    const bool ok = p->result == QUserCANopenThread::ResultOk;
    // Counts the objects that were read. On success both were; on failure sdoPos is the failing
    // position. If the mode read fails at position 1, the statusword is known and the mode stays
    // -1.
    const int read = ok ? 2 : p->sdoPos;
    int statusword = -1;
    int modeDisplay = -1;
    if (p->sdoList && read >= 1)
        statusword = int(p->sdoList->at(0).curValue & 0xFFFFu);
    if (p->sdoList && read >= 2)
        modeDisplay = int(int8_t(uint8_t(p->sdoList->at(1).curValue)));
    if (!ok)
        qDebug() << ">" << QStringLiteral("CiA402 drive state read fail (result %1), statusword %2...")
                               .arg(p->result)
                               .arg(statusword);
    QVector<QUserCanMsg> list;
    // -1 marks an unknown value for posMoveStart. The frames are posted only when it returns true.
    if (cia402.posMoveStart(int(p->nodeId), p->cia402Move, statusword, modeDisplay, list))
        cia402ListPost(list);
}

// ---- buttons --------------------------------------------------------------------------------

void QUserMainWindowCANopen::slotCia402NmtStart()
{
    // Each NMT button needs only a valid node. The built list is posted only if the builder
    // reports success.
    if (!cia402NodeIdGet())
        return;
    QVector<QUserCanMsg> list;
    if (cia402.nmtStart(uiSetting->cia402.nodeId, list))
        cia402ListPost(list);
}

void QUserMainWindowCANopen::slotCia402NmtStop()
{
    if (!cia402NodeIdGet())
        return;
    QVector<QUserCanMsg> list;
    if (cia402.nmtStop(uiSetting->cia402.nodeId, list))
        cia402ListPost(list);
}

void QUserMainWindowCANopen::slotCia402NmtRestart()
{
    if (!cia402NodeIdGet())
        return;
    QVector<QUserCanMsg> list;
    if (cia402.nmtRestart(uiSetting->cia402.nodeId, list))
        cia402ListPost(list);
}

void QUserMainWindowCANopen::slotCia402VelStart()
{
    if (!cia402VelInputCheck())
        return;
    QUserCia402UiSetting &s = uiSetting->cia402;
    const int node = s.nodeId;
    QVector<QUserCanMsg> list;
    // Frames go out in list order: enable, acceleration, deceleration, target velocity, start. The
    // second argument is 0 here and 1 in the torque start.
    cia402.servoEnable(node, 0, list);
    cia402.profileAccSet(node, unsignedOf(s.w.lineEditVelAccSpeed), list);
    cia402.profileDecSet(node, unsignedOf(s.w.lineEditVelDecSpeed), list);
    cia402.targetVelocitySet(node, signedOf(s.w.lineEditVelDstSpeed), list);
    cia402.velStart(node, list);
    // Set before posting, so the refresh disables Start at once; only slotCia402VelStop clears it.
    s.velRunning = true;
    cia402PanelRefresh();
    cia402ListPost(list);
}

void QUserMainWindowCANopen::slotCia402VelStop()
{
    // Stopping checks only the node, so a half-typed speed field never blocks a stop.
    if (!cia402NodeIdGet())
        return;
    QVector<QUserCanMsg> list;
    cia402.velStop(uiSetting->cia402.nodeId, list);
    cia402ListPost(list);
    uiSetting->cia402.velRunning = false;
    cia402PanelRefresh();
}

void QUserMainWindowCANopen::slotCia402TorStart()
{
    if (!cia402TorInputCheck())
        return;
    QUserCia402UiSetting &s = uiSetting->cia402;
    const int node = s.nodeId;
    QVector<QUserCanMsg> list;
    // Enable, slope, target torque, then start, all in one list.
    cia402.servoEnable(node, 1, list);
    cia402.torqueSlopeSet(node, unsignedOf(s.w.lineEditTorSlope), list);
    cia402.targetTorqueSet(node, signedOf(s.w.lineEditTorDst), list);
    cia402.torStart(node, list);
    cia402ListPost(list);
    s.torRunning = true;
    cia402PanelRefresh();
}

void QUserMainWindowCANopen::slotCia402TorStop()
{
    // Like the velocity stop: node only, then torRunning cleared and Start re-enabled.
    if (!cia402NodeIdGet())
        return;
    QVector<QUserCanMsg> list;
    cia402.torStop(uiSetting->cia402.nodeId, list);
    cia402ListPost(list);
    uiSetting->cia402.torRunning = false;
    cia402PanelRefresh();
}

void QUserMainWindowCANopen::slotCia402PosAbsMoveStart()
{
    QUserCia402UiSetting &s = uiSetting->cia402;
    // The shared profile checks run first, then the signed absolute target.
    if (!cia402PosInputCheck() || !cia402FieldCheck(s.w.lineEditPosAbsDst, tr("目标位置"), true))
        return;
    QUserCia402Move move;
    move.relative = false;
    move.target = signedOf(s.w.lineEditPosAbsDst);
    // uint32_t restores the unsigned value that unsignedOf carried as int32_t bits.
    move.profileVelocity = uint32_t(unsignedOf(s.w.linEditPosAAccSpeed));
    move.acceleration = uint32_t(unsignedOf(s.w.linEditPosAccSpeed));
    move.deceleration = uint32_t(unsignedOf(s.w.linEditPosDecSpeed));
    // Only the state read is posted here; the motion frames follow from its reply.
    reqCia402PosStartPost(move);
}

void QUserMainWindowCANopen::slotCia402PosAbsMoveStop()
{
    // Stop frames are built directly, with no state read first.
    if (!cia402NodeIdGet())
        return;
    QVector<QUserCanMsg> list;
    cia402.posAbsMoveStop(uiSetting->cia402.nodeId, list);
    cia402ListPost(list);
}

void QUserMainWindowCANopen::slotCia402PosRelMoveStart()
{
    // The same checks as the absolute move: an empty speed field would
    // otherwise send a profile of 0 and leave the drive standing.
    QUserCia402UiSetting &s = uiSetting->cia402;
    // The relative target is checked as signed, the same as the absolute one.
    if (!cia402PosInputCheck() || !cia402FieldCheck(s.w.linEditPosRelDst, tr("目标位置"), true))
        return;
    QUserCia402Move move;
    move.relative = true;
    move.target = signedOf(s.w.linEditPosRelDst);
    move.profileVelocity = uint32_t(unsignedOf(s.w.linEditPosAAccSpeed));
    move.acceleration = uint32_t(unsignedOf(s.w.linEditPosAccSpeed));
    move.deceleration = uint32_t(unsignedOf(s.w.linEditPosDecSpeed));
    reqCia402PosStartPost(move);
}

void QUserMainWindowCANopen::slotCia402PosRelMoveStop()
{
    // Like the absolute stop: node check, then the list from posRelMoveStop.
    if (!cia402NodeIdGet())
        return;
    QVector<QUserCanMsg> list;
    cia402.posRelMoveStop(uiSetting->cia402.nodeId, list);
    cia402ListPost(list);
}
