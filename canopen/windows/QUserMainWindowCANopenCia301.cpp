// The "CiA301" page of the CANopen window: a hand-operated master console,
// one group per service. Each button reads and checks its inputs, builds one
// frame and sends it at once on the window's channel.
#include "canopen/windows/QUserMainWindowCANopen.h"

#include "canopen/QUserCANopenUiSetting.h"
#include "core/QUserTypedNumber.h"
#include "devices/QUserDeviceAdapter.h"
#include "widgets/QUserMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cctype>

namespace {

// Hexadecimal digits and white space only ("0x10" or "-1" are not bytes).
bool hexDigitsOnly(const QString &text)
{
    // Each character must be white space or a hexadecimal digit. A character outside Latin-1
    // becomes 0 through toLatin1 and is rejected. An empty text has no characters and passes, so
    // callers that need data check for emptiness themselves.
    for (QChar c : text)
        if (!c.isSpace() && !isxdigit(c.toLatin1()))
            return false;
    return true;
}

// A horizontal sunken rule with no parent; the widget whose layout it is added to takes ownership.
QFrame *sunkenLine()
{
    QFrame *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A maxLength of 0 or less keeps QLineEdit's default limit, and no call on this page passes one.
// When a limit is given it is set before the text, so QLineEdit cuts a longer saved text to that
// length.
QLineEdit *lineEdit(const char *name, const QString &text, int maxLength = 0)
{
    QLineEdit *e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    e->setText(text);
    return e;
}

// On a non-editable combo, a current text matching no item changes nothing, so the first item
// added stays current. The SYNC combo relies on this when it passes an empty QString.
QComboBox *comboBox(const char *name, const QStringList &items, const QString &current)
{
    QComboBox *c = new QComboBox;
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setCurrentText(current);
    return c;
}

QPushButton *button(const char *name, const QString &text)
{
    QPushButton *b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Each inner list becomes one horizontal row. A nullptr entry becomes a stretch, so {label, edit,
// nullptr, button} pushes the button to the right edge. The rows' widgets are reparented to the
// group box when the layout takes them.
QGroupBox *group(const QString &title, const QList<QList<QWidget *>> &rows)
{
    QGroupBox *g = new QGroupBox(title);
    QVBoxLayout *v = new QVBoxLayout(g);
    for (const QList<QWidget *> &row : rows) {
        QHBoxLayout *h = new QHBoxLayout;
        for (QWidget *w : row) {
            if (w)
                h->addWidget(w);
            else
                h->addStretch();
        }
        v->addLayout(h);
    }
    return g;
}

} // namespace

// The input widgets are stored in uiSetting->cia301.w, where the slots below read them, and each
// is seeded from the saved strings in uiSetting->cia301. uiSetting must therefore exist before
// this runs. The page sits in a resizable scroll area, and the area is what gets returned.
QWidget *QUserMainWindowCANopen::cia301PageCreat()
{
    QUserCia301UiSetting &s = uiSetting->cia301;
    QUserCia301UiSetting::Widgets &w = s.w;

    QScrollArea *area = new QScrollArea;
    area->setObjectName(QStringLiteral("scrollAreaCia301"));
    area->setWidgetResizable(true);
    area->setAlignment(Qt::Alignment(2));
    QWidget *page = new QWidget;
    // The Window brush only paints when autoFillBackground is on; without it the page would show
    // its parent's background instead of white.
    QPalette pal = page->palette();
    pal.setBrush(QPalette::Window, Qt::white);
    page->setPalette(pal);
    page->setAutoFillBackground(true);
    QVBoxLayout *layout = new QVBoxLayout(page);

    QHBoxLayout *nodeRow = new QHBoxLayout;
    nodeRow->addWidget(new QLabel(QStringLiteral("Node-ID:")));
    // The saved text is shown as it was stored. nodeIdRead parses it only when a button is
    // pressed, so an invalid saved value is caught at that point, not here.
    w.Cia301NodeId = lineEdit("lineEditCia301NodeId", s.Cia301NodeId);
    w.Cia301NodeId->setPlaceholderText(QStringLiteral("1-127"));
    nodeRow->addWidget(w.Cia301NodeId);
    // Node 0 (every node) is taken by the NMT command alone, and the page
    // says so where the node is typed.
    QLabel *hint = new QLabel(tr("(有效值:10进制数1-127;NMT命令另可为0:所有节点)"));
    hint->setObjectName(QStringLiteral("labelCia301NodeIdHint"));
    hint->setEnabled(false);
    // It wraps rather than widen the page.
    hint->setWordWrap(true);
    nodeRow->addWidget(hint, 1);
    nodeRow->addStretch();
    layout->addLayout(nodeRow);
    layout->addWidget(sunkenLine());

    // The slots pass the combo's currentIndex, not its text, to the decoder. Reordering this list
    // changes which PDO a given index sends: index 1 is RPDO1 and index 2 is TPDO2.
    const QStringList pdoItems{QStringLiteral("TPDO1"), QStringLiteral("RPDO1"), QStringLiteral("TPDO2"),
                               QStringLiteral("RPDO2"), QStringLiteral("TPDO3"), QStringLiteral("RPDO3"),
                               QStringLiteral("TPDO4"), QStringLiteral("RPDO4")};

    // NMT
    w.comBoxNmtType = comboBox("comBoxNmtType", {tr("启动"), tr("停止"), tr("预操作"), tr("复位"), tr("复位通讯")},
                               s.comBoxNmtType);
    QPushButton *nmtSend = button("pushButtonNmtSend", tr("发送"));
    layout->addWidget(group(tr("NMT命令"), {{new QLabel(QStringLiteral("COB-ID=0x00")), new QLabel(tr("远程操作")),
                                              w.comBoxNmtType, nullptr, nmtSend}}));
    connect(nmtSend, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301NmtSend);

    // node guarding
    QPushButton *guardGet = button("pushButtonNmtGuardGet", tr("查询"));
    w.comBoxNmtGuardType = comboBox("comBoxNmtGuardType",
                                    {tr("启动状态"), tr("停止状态"), tr("操作状态"), tr("预操作状态")},
                                    s.comBoxNmtGuardType);
    QPushButton *guardAck = button("pushButtonNmtGuardAck", tr("发送"));
    layout->addWidget(group(tr("NMT节点守护"), {{new QLabel(tr("状态查询:")), guardGet, nullptr},
                                                {new QLabel(tr("状态应答:")), w.comBoxNmtGuardType, nullptr, guardAck}}));
    connect(guardGet, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301NmtGuardStatusGet);
    connect(guardAck, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301NmtGuardStatusAck);

    // SYNC
    QComboBox *syncType = comboBox("comBoxSyncType", {tr("发送同步报文")}, QString());
    w.lineEditSyncCnt = lineEdit("lineEditSyncCnt", s.lineEditSyncCnt);
    w.lineEditSyncCnt->setPlaceholderText(QStringLiteral("1-32"));
    QPushButton *syncSend = button("pushButtonSyncSend", tr("发送"));
    // QString::number(0x80, 16) yields "80", so the label reads COB-ID=0x80.
    layout->addWidget(group(tr("SYNC命令"), {{new QLabel(QStringLiteral("COB-ID=0x") + QString::number(0x80, 16)),
                                               new QLabel(tr("远程操作")), syncType, nullptr},
                                              {new QLabel(tr("次数:")), w.lineEditSyncCnt, nullptr, syncSend}}));
    connect(syncSend, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301SyncSend);

    // EMCY
    w.lineEditErrCode = lineEdit("lineEditErrCode", s.lineEditErrCode);
    w.lineEditErrRegister = lineEdit("lineEditErrRegister", s.lineEditErrRegister);
    w.lineEditUserErrCode = lineEdit("lineEditUserErrCode", s.lineEditUserErrCode);
    QPushButton *emergSend = button("pushButtonEmergSend", tr("发送"));
    // Computed once from the stored node when the page is built. For node 5 it is 0x80 + 5 = 0x85,
    // shown as "COB-ID=0x85". Its object name lets other code find the label.
    QLabel *emcyCob = new QLabel(QStringLiteral("COB-ID=0x") + QString::number(0x80 + s.nodeId, 16));
    emcyCob->setObjectName(QStringLiteral("labelEmcyCobId"));
    layout->addWidget(group(tr("EMERG命令"), {{emcyCob, nullptr},
                                               {new QLabel(tr("紧急错误代码(2BYTE):")), w.lineEditErrCode, nullptr},
                                               {new QLabel(tr("错误寄存器(1BYTE):")), w.lineEditErrRegister, nullptr},
                                               {new QLabel(tr("自定义错误代码(5BYTE):")), w.lineEditUserErrCode,
                                                nullptr, emergSend}}));
    connect(emergSend, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301EmergSend);

    // PDO
    w.comBoxPdoType = comboBox("comBoxPdoType", pdoItems, s.comBoxPdoType);
    w.lineEditPdoData = lineEdit("lineEditPdoData", s.lineEditPdoData);
    QPushButton *pdoSend = button("pushButtonPdoSend", tr("发送"));
    layout->addWidget(group(tr("PDO命令"), {{new QLabel(tr("类型:")), w.comBoxPdoType, nullptr},
                                             {new QLabel(tr("数据:")), w.lineEditPdoData, nullptr, pdoSend}}));
    connect(pdoSend, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301PdoSend);

    // remote PDO
    w.comBoxRemotePdoType = comboBox("comBoxRemotePdoType", pdoItems, s.comBoxRemotePdoType);
    QPushButton *remoteSend = button("pushButtonRemotePdoSend", tr("发送"));
    layout->addWidget(
        group(tr("远程PDO请求"), {{new QLabel(tr("类型:")), w.comBoxRemotePdoType, nullptr, remoteSend}}));
    connect(remoteSend, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301RemotePdoSend);

    // SDO write
    w.lineEditSdoFastWriteIndex = lineEdit("lineEditSdoFastWriteIndex", s.lineEditSdoFastWriteIndex);
    w.lineEditSdoFastWriteSubIndex = lineEdit("lineEditSdoFastWriteSubIndex", s.lineEditSdoFastWriteSubIndex);
    // The four items stand for 1 to 4 data bytes. slotCia301SdoFastWrite passes currentIndex() +
    // 1, so the third item gives 3.
    w.comBoxSdoFastWriteLen =
        comboBox("comBoxSdoFastWriteLen", {tr("1字节"), tr("2字节"), tr("3字节"), tr("4字节")}, s.comBoxSdoFastWriteLen);
    w.lineEditSdoFastWriteData = lineEdit("lineEditSdoFastWriteData", s.lineEditSdoFastWriteData);
    QPushButton *sdoWrite = button("pushButtonSdoFastWrite", tr("写入"));
    layout->addWidget(group(tr("快速SDO写操作"),
                            {{new QLabel(tr("索引(2BYTE):0x")), w.lineEditSdoFastWriteIndex, nullptr},
                             {new QLabel(tr("子索引(1BYTE):0x")), w.lineEditSdoFastWriteSubIndex, nullptr},
                             {new QLabel(tr("长度:")), w.comBoxSdoFastWriteLen, nullptr},
                             {new QLabel(tr("数据:")), w.lineEditSdoFastWriteData, nullptr, sdoWrite}}));
    connect(sdoWrite, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301SdoFastWrite);

    // SDO read
    w.lineEditSdoFastReadIndex = lineEdit("lineEditSdoFastReadIndex", s.lineEditSdoFastReadIndex);
    w.lineEditSdoFastReadSubIndex = lineEdit("lineEditSdoFastReadSubIndex", s.lineEditSdoFastReadSubIndex);
    QPushButton *sdoRead = button("pushButtonSdoFastRead", tr("读取"));
    layout->addWidget(group(tr("快速SDO读操作"),
                            {{new QLabel(tr("索引(2BYTE):0x")), w.lineEditSdoFastReadIndex, nullptr},
                             {new QLabel(tr("子索引(1BYTE):0x")), w.lineEditSdoFastReadSubIndex, nullptr, sdoRead}}));
    connect(sdoRead, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301SdoFastRead);

    // TIME
    w.dateTimeEdit = new QDateTimeEdit;
    w.dateTimeEdit->setObjectName(QStringLiteral("dateTimeEdit"));
    w.dateTimeEdit->setDisplayFormat(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    w.dateTimeEdit->setCalendarPopup(true);
    bool ok = false;
    // The time is saved as decimal seconds since the epoch. A text that does not parse, such as an
    // empty one, shows the current time instead.
    const qint64 secs = s.dateTimeEdit.toLongLong(&ok, 10);
    w.dateTimeEdit->setDateTime(ok ? QDateTime::fromSecsSinceEpoch(secs) : QDateTime::currentDateTime());
    w.chkBoxUseSysTime = new QCheckBox(tr("使用系统时间"));
    w.chkBoxUseSysTime->setObjectName(QStringLiteral("chkBoxUseSysTime"));
    // The check state is saved as text; only the exact string "true" checks the box.
    w.chkBoxUseSysTime->setChecked(s.chkBoxUseSysTime == QLatin1String("true"));
    QPushButton *timeSend = button("pushButtonTimeSend", tr("发送"));
    layout->addWidget(group(tr("时间设置"), {{w.dateTimeEdit, nullptr}, {w.chkBoxUseSysTime, nullptr, timeSend}}));
    connect(timeSend, &QPushButton::clicked, this, &QUserMainWindowCANopen::slotCia301TimeSync);

    // The trailing stretch keeps the groups packed at the top when the scroll area is taller than
    // the page.
    layout->addStretch();
    area->setWidget(page);
    return area;
}

// ---- node id and sending -------------------------------------------------------------------

int QUserMainWindowCANopen::nodeIdRead(const QLineEdit *edit)
{
    // As typed: blanks around the number are the reader's to take; one
    // inside it ("5 6") is no node, not node 56.
    const QString text = edit ? edit->text() : QString();
    // A null edit and a field of blanks both count as empty (-1). They get their own message in
    // nodeIdTake instead of the range box.
    if (text.trimmed().isEmpty())
        return kNodeIdEmpty;
    int64_t node = 0;
    // For example, "42" gives 42, while "200" and "abc" give kNodeIdRefused (-2) rather than being
    // cut to some other node.
    return typednumber::readWhole(text, 0, kNodeIdMax, &node) ? int(node) : kNodeIdRefused;
}

void QUserMainWindowCANopen::fieldRefused(const QString &word, const QString &range)
{
    // For example, word "索引" and range "0-FFFF" produce "[索引]:有效范围:0-FFFF".
    QUserMessageBox::msgWarning(this, tr("错误"), QStringLiteral("[%1]").arg(word) + tr(":有效范围:") + range);
}

bool QUserMainWindowCANopen::sdoAddressRead(const QString &index, const QString &sub, uint16_t *indexOut,
                                            uint32_t *subOut)
{
    // As typed; a text that is no number was object 0.
    int64_t i = 0;
    int64_t s = 0;
    // The index is checked first and the sub-index second, so only the first bad field gets a box.
    // The outputs are written only after both checks pass and keep their old values on failure.
    if (!typednumber::readHex(index, 0, 0xFFFF, &i)) {
        fieldRefused(tr("索引"), QStringLiteral("0-FFFF"));
        return false;
    }
    if (!typednumber::readHex(sub, 0, 0xFF, &s)) {
        fieldRefused(tr("子索引"), QStringLiteral("0-FF"));
        return false;
    }
    *indexOut = uint16_t(i);
    *subOut = uint32_t(s);
    return true;
}

bool QUserMainWindowCANopen::nodeIdTake(const QLineEdit *edit, uint8_t *store, NodeScope scope)
{
    const int node = nodeIdRead(edit);
    // The order of checks matters: empty is reported before range. This way a blank field names
    // the missing value instead of showing "1-127".
    if (node == kNodeIdEmpty) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("Node-Id不能为空!"));
        return false;
    }
    // With scope One, "0" reads as node 0, which is below 1, so it is refused with range "1-127".
    // With scope EveryNode the same text is accepted and the range would read "0-127".
    const int lowest = scope == NodeScope::EveryNode ? 0 : 1;
    if (node == kNodeIdRefused || node < lowest) {
        fieldRefused(QStringLiteral("Node-ID"), QStringLiteral("%1-%2").arg(lowest).arg(kNodeIdMax));
        return false;
    }
    *store = uint8_t(node);
    return true;
}

int QUserMainWindowCANopen::cia301NodeIdPeek() const
{
    const int node = nodeIdRead(uiSetting->cia301.w.Cia301NodeId);
    // Both kNodeIdEmpty and kNodeIdRefused collapse to -1, and no box is shown, so callers can
    // probe the field quietly.
    return node >= 0 ? node : -1;
}

bool QUserMainWindowCANopen::cia301NodeIdGet(NodeScope scope)
{
    // The accepted node lands in uiSetting->cia301.nodeId, which each slot then passes to the
    // decoder. On failure that field keeps the last accepted node, so every slot must check the
    // return before sending.
    return nodeIdTake(uiSetting->cia301.w.Cia301NodeId, &uiSetting->cia301.nodeId, scope);
}

bool QUserMainWindowCANopen::sendOne(QUserCanMsg &frame)
{
    // The send fails if the adapter pointer is null or devSendMsg returns 0. In that case nothing
    // is handed to the request thread, so no answer is waited for.
    if (!devAdapter || devAdapter->devSendMsg(devId, frame) == 0)
        return false;
    // An SDO request among them waits for its answer on the request thread
    // (the answer is handed over after this slot, so it comes later).
    reqCanMsgSentPost(frame);
    return true;
}

void QUserMainWindowCANopen::slotCia301NmtSend()
{
    // The one service of the panel that takes node 0: every node.
    if (!cia301NodeIdGet(NodeScope::EveryNode))
        return;
    QUserCanMsg frame;
    if (decoder.nmtMsgCreat(frame, uiSetting->cia301.nodeId, uiSetting->cia301.w.comBoxNmtType->currentIndex()))
        sendOne(frame);
}

void QUserMainWindowCANopen::slotCia301NmtGuardStatusGet()
{
    if (!cia301NodeIdGet())
        return;
    QUserCanMsg frame;
    if (decoder.nmtGuardStatusGetMsgCreat(frame, uiSetting->cia301.nodeId))
        sendOne(frame);
}

void QUserMainWindowCANopen::slotCia301NmtGuardStatusAck()
{
    if (!cia301NodeIdGet())
        return;
    QUserCanMsg frame;
    if (decoder.nmtGuardStatusAckMsgCreat(frame, uiSetting->cia301.nodeId,
                                          uiSetting->cia301.w.comBoxNmtGuardType->currentIndex()))
        sendOne(frame);
}

// SYNC carries no node id, so the Node-ID field is not read here.
void QUserMainWindowCANopen::slotCia301SyncSend()
{
    const QString text = uiSetting->cia301.w.lineEditSyncCnt->text();
    if (text.trimmed().isEmpty()) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("发送次数不能为空!"));
        return;
    }
    // As typed; the field asks for 1-32: a count beyond it is not sent, so
    // that a mistyped number cannot build millions of copies ("3 2" was 32).
    int64_t count = 0;
    if (!typednumber::readWhole(text, 1, kSyncCountMax, &count)) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("发送次数范围:1-%1").arg(kSyncCountMax));
        return;
    }
    QUserCanMsg frame;
    if (!decoder.syncMsgCreat(frame))
        return;
    // For example, a count of "3" gives three identical SYNC frames sent as one list. These go
    // straight to devSendMsgList and not through sendOne, so they are not posted to the request
    // thread.
    QVector<QUserCanMsg> list(int(count), frame);
    if (devAdapter)
        devAdapter->devSendMsgList(devId, list);
}

void QUserMainWindowCANopen::slotCia301EmergSend()
{
    if (!cia301NodeIdGet())
        return;
    const QUserCia301UiSetting::Widgets &w = uiSetting->cia301.w;
    const QString code = w.lineEditErrCode->text();
    const QString reg = w.lineEditErrRegister->text();
    const QString user = w.lineEditUserErrCode->text();
    // isEmpty is tested on the raw text. The three texts then reach emergMsgCreat as typed, and it
    // builds the 2-, 1- and 5-byte fields from them.
    if (code.isEmpty() || reg.isEmpty() || user.isEmpty()) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("发送参数不能为空!"));
        return;
    }
    if (!hexDigitsOnly(code) || !hexDigitsOnly(reg) || !hexDigitsOnly(user)) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("数据只能是十六进制数字!"));
        return;
    }
    QUserCanMsg frame;
    if (decoder.emergMsgCreat(frame, uiSetting->cia301.nodeId, code, reg, user))
        sendOne(frame);
}

void QUserMainWindowCANopen::slotCia301PdoSend()
{
    if (!cia301NodeIdGet())
        return;
    // An empty data field passes hexDigitsOnly, so the text reaches pdoMsgCreat unchanged, even
    // when empty.
    QString data = uiSetting->cia301.w.lineEditPdoData->text();
    if (!hexDigitsOnly(data)) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("数据只能是十六进制数字!"));
        return;
    }
    QUserCanMsg frame;
    if (decoder.pdoMsgCreat(frame, uiSetting->cia301.nodeId, uiSetting->cia301.w.comBoxPdoType->currentIndex(), data))
        sendOne(frame);
}

void QUserMainWindowCANopen::slotCia301RemotePdoSend()
{
    if (!cia301NodeIdGet())
        return;
    QUserCanMsg frame;
    if (decoder.remotePdoMsgCreat(frame, uiSetting->cia301.nodeId,
                                  uiSetting->cia301.w.comBoxRemotePdoType->currentIndex()))
        sendOne(frame);
}

void QUserMainWindowCANopen::slotCia301SdoFastWrite()
{
    if (!cia301NodeIdGet())
        return;
    const QUserCia301UiSetting::Widgets &w = uiSetting->cia301.w;
    // The object as typed, for the reader (no length cut it: "0x6041").
    const QString index = w.lineEditSdoFastWriteIndex->text();
    if (index.trimmed().isEmpty()) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("索引不能为空!"));
        return;
    }
    const QString sub = w.lineEditSdoFastWriteSubIndex->text();
    if (sub.trimmed().isEmpty()) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("子索引不能为空!"));
        return;
    }
    uint16_t objIndex = 0;
    uint32_t objSub = 0;
    if (!sdoAddressRead(index, sub, &objIndex, &objSub))
        return;
    QString data = w.lineEditSdoFastWriteData->text();
    if (!hexDigitsOnly(data)) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("数据只能是十六进制数字!"));
        return;
    }
    QUserCanMsg frame;
    // The length combo's index plus one gives the byte count: the second item writes 2 bytes of
    // the hex data.
    if (decoder.sdoFastWriteMsgCreat(frame, uiSetting->cia301.nodeId, objIndex, objSub,
                                     w.comBoxSdoFastWriteLen->currentIndex() + 1, data))
        sendOne(frame);
}

void QUserMainWindowCANopen::slotCia301SdoFastRead()
{
    if (!cia301NodeIdGet())
        return;
    const QUserCia301UiSetting::Widgets &w = uiSetting->cia301.w;
    // The object as typed, for the reader (no length cut it: "0x6041").
    const QString index = w.lineEditSdoFastReadIndex->text();
    if (index.trimmed().isEmpty()) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("索引不能为空!"));
        return;
    }
    const QString sub = w.lineEditSdoFastReadSubIndex->text();
    if (sub.trimmed().isEmpty()) {
        QUserMessageBox::msgWarning(this, tr("错误"), tr("子索引不能为空!"));
        return;
    }
    uint16_t objIndex = 0;
    uint32_t objSub = 0;
    if (!sdoAddressRead(index, sub, &objIndex, &objSub))
        return;
    QUserCanMsg frame;
    if (decoder.sdoFastReadMsgCreat(frame, uiSetting->cia301.nodeId, objIndex, objSub))
        sendOne(frame);
}

void QUserMainWindowCANopen::slotCia301TimeSync()
{
    QUserCia301UiSetting &s = uiSetting->cia301;
    // When the box is checked, the clock is read at the moment of the press, and the editor's
    // value is ignored.
    const QDateTime when =
        s.w.chkBoxUseSysTime->isChecked() ? QDateTime::currentDateTime() : s.w.dateTimeEdit->dateTime();
    const QDate d = when.date();
    const QTime t = when.time();
    QUserCanMsg frame;
    if (decoder.timeSyncMsgCreat(frame, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()))
        sendOne(frame);
    // widgetsRead runs after the send attempt and also when timeSyncMsgCreat fails.
    s.widgetsRead();
}
