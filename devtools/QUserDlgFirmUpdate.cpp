/*
 * A firmware update dialog for one adapter. The user picks a device type and index and connects,
 * which creates a QFirmUpdateSrv worker that opens the link and reads the hardware and firmware
 * versions. The user then chooses a .dat package, which QFirmPackage inspects, and starts the run;
 * the worker reports its start, progress and end through updateResult. The flags m_connected,
 * m_pkgOk, m_updating and m_gone decide what uiRefresh shows, so each change to them is followed
 * by uiRefresh. Each connect replaces the worker, and workerRelease removes it on exit or
 * destruction after deviceLetGo has stopped any run.
 */
#include "devtools/QUserDlgFirmUpdate.h"
#include "devtools/QUserDlgParts.h"

#include "devtools/QFirmUpdateSrv.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserPrompt.h"

#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the dialog's widgets in code. Each widget and layout gets an object name so it can be
// looked up by name; the fields hold valid pointers only after setupUi has run.
class Ui_QUserDlgFirmUpdate
{
public:
    QVBoxLayout *verticalLayout;
    QHBoxLayout *horizontalLayout, *horizontalLayout_2, *horizontalLayout_3, *horizontalLayout_4,
        *horizontalLayout_5, *horizontalLayout_6;
    QLabel *label, *label_2, *label_3, *label_6, *label_devInfo, *label_fileInfo;
    QComboBox *comboBox_devType, *comboBox_devIndex;
    QPushButton *pushButton_devCon, *pushButton_file, *pushButton_start, *pushButton_cancel;
    QFrame *line, *line_2, *line_3;
    QLineEdit *lineEdit_filePath;
    QProgressBar *progressBar_update;

    // Sets the object name and returns the same pointer, so a widget is created and named in one
    // expression.
    template <class T> static T *named(T *w, const char *name)
    {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    static QFrame *hline(QWidget *w, const char *name)
    {
        auto *f = named(new QFrame(w), name);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    }
    static QHBoxLayout *row(const char *name)
    {
        auto *h = new QHBoxLayout;
        h->setObjectName(QString::fromLatin1(name));
        return h;
    }

    // Stacks the rows top to bottom: device choice with the connect button, device info, file path
    // with its chooser, file info, progress, then start and exit pushed to the right by a stretch.
    // The path field and the progress bar take the spare width through stretch factor 1.
    void setupUi(QWidget *w)
    {
        w->setObjectName(QStringLiteral("QUserDlgFirmUpdate"));
        w->resize(414, 210);
        w->setWindowTitle(QStringLiteral("Form"));
        verticalLayout = new QVBoxLayout(w);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        horizontalLayout = row("horizontalLayout");
        label = named(new QLabel(QObject::tr("设备类型:"), w), "label");
        comboBox_devType = named(new QComboBox(w), "comboBox_devType");
        comboBox_devType->setMinimumWidth(120);
        label_2 = named(new QLabel(QObject::tr("设备索引:"), w), "label_2");
        comboBox_devIndex = named(new QComboBox(w), "comboBox_devIndex");
        comboBox_devIndex->setMinimumWidth(120);
        pushButton_devCon = named(new QPushButton(QObject::tr("①连接设备"), w), "pushButton_devCon");
        horizontalLayout->addWidget(label);
        horizontalLayout->addWidget(comboBox_devType);
        horizontalLayout->addWidget(label_2);
        horizontalLayout->addWidget(comboBox_devIndex);
        horizontalLayout->addWidget(pushButton_devCon);
        verticalLayout->addLayout(horizontalLayout);
        verticalLayout->addWidget(line = hline(w, "line"));

        horizontalLayout_5 = row("horizontalLayout_5");
        label_devInfo = named(new QLabel(w), "label_devInfo");
        horizontalLayout_5->addWidget(label_devInfo);
        verticalLayout->addLayout(horizontalLayout_5);
        verticalLayout->addWidget(line_2 = hline(w, "line_2"));

        horizontalLayout_2 = row("horizontalLayout_2");
        label_3 = named(new QLabel(QObject::tr("升级文件:"), w), "label_3");
        lineEdit_filePath = named(new QLineEdit(w), "lineEdit_filePath");
        pushButton_file = named(new QPushButton(QObject::tr("②选择升级包"), w), "pushButton_file");
        horizontalLayout_2->addWidget(label_3);
        horizontalLayout_2->addWidget(lineEdit_filePath, 1);
        horizontalLayout_2->addWidget(pushButton_file);
        verticalLayout->addLayout(horizontalLayout_2);

        horizontalLayout_3 = row("horizontalLayout_3");
        label_fileInfo = named(new QLabel(w), "label_fileInfo");
        horizontalLayout_3->addWidget(label_fileInfo);
        verticalLayout->addLayout(horizontalLayout_3);

        horizontalLayout_6 = row("horizontalLayout_6");
        label_6 = named(new QLabel(QObject::tr("升级进度:"), w), "label_6");
        progressBar_update = named(new QProgressBar(w), "progressBar_update");
        horizontalLayout_6->addWidget(label_6);
        horizontalLayout_6->addWidget(progressBar_update, 1);
        verticalLayout->addLayout(horizontalLayout_6);
        verticalLayout->addWidget(line_3 = hline(w, "line_3"));

        horizontalLayout_4 = row("horizontalLayout_4");
        pushButton_start = named(new QPushButton(QObject::tr("③开始"), w), "pushButton_start");
        pushButton_cancel = named(new QPushButton(QObject::tr("退出"), w), "pushButton_cancel");
        horizontalLayout_4->addStretch();
        horizontalLayout_4->addWidget(pushButton_start);
        horizontalLayout_4->addWidget(pushButton_cancel);
        verticalLayout->addLayout(horizontalLayout_4);
    }
};

namespace {
// Writes only to the debug output, prefixed with ">", and never to the dialog.
void logLine(const QString &text)
{
    qDebug() << ">" << text;
}
} // namespace

// The flags are zeroed before uiRefresh so the first view shows the unconnected state with start
// disabled.
QUserDlgFirmUpdate::QUserDlgFirmUpdate(QWidget *parent) : QWidget(parent), ui(new Ui_QUserDlgFirmUpdate)
{
    ui->setupUi(this);
    m_pkgOk = 0;
    m_connected = 0;
    m_updating = 0;
    uiInit();
    uiRefresh();
    m_frame.reset(new Dialog(QStringLiteral(":/res/download.png"), QString(), tr("设备升级"), 19));
}

QUserDlgFirmUpdate::~QUserDlgFirmUpdate()
{
    // The worker goes first, while ui is still alive, so deviceLetGo can stop a run and its thread
    // is waited for.
    workerRelease();
    m_frame.release();
    delete ui;
}

// Stored for later: devConnect passes them to each new worker, so a change made after a connect
// only takes effect at the next connect.
void QUserDlgFirmUpdate::setWorkerWaits(int versionMs, int startMs, int packetMs)
{
    m_waits[0] = versionMs;
    m_waits[1] = startMs;
    m_waits[2] = packetMs;
}

// Puts this widget into the frame at its current size, then returns whatever the frame's dlgExec
// returns; slotCancelExit ends it with 0.
int QUserDlgFirmUpdate::dialogExec()
{
    auto *layout = new QHBoxLayout;
    layout->addWidget(this);
    m_frame->setContentLayout(layout, width(), height());
    return m_frame->dlgExec();
}

// Offers seven type names and indexes 0 to 31. The path field is disabled, so a path only ever
// arrives through slotFileSelect.
void QUserDlgFirmUpdate::uiInit()
{
    ui->comboBox_devType->clear();
    ui->comboBox_devType->addItems({QStringLiteral("VARIRORODadi"), QStringLiteral("VURIVUVU1"),
                                    QStringLiteral("USBCANFD2"), QStringLiteral("TRNA701"), QStringLiteral("TRNB701"),
                                    QStringLiteral("TRNA702"), QStringLiteral("TRNB702")});
    ui->comboBox_devType->setCurrentIndex(0);
    dlgparts::comboFitEntries(ui->comboBox_devType);
    ui->comboBox_devIndex->clear();
    for (int i = 0; i < 32; ++i)
        ui->comboBox_devIndex->addItem(QString::number(i));
    ui->comboBox_devIndex->setCurrentIndex(0);
    ui->lineEdit_filePath->setEnabled(false);
    ui->progressBar_update->setRange(0, 100);
    ui->progressBar_update->setValue(0);
    connect(ui->pushButton_start, &QPushButton::clicked, this, &QUserDlgFirmUpdate::slotStartUpdate);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &QUserDlgFirmUpdate::slotCancelExit);
    connect(ui->pushButton_devCon, &QPushButton::clicked, this, &QUserDlgFirmUpdate::slotConnect);
    connect(ui->pushButton_file, &QPushButton::clicked, this, &QUserDlgFirmUpdate::slotFileSelect);
}

// The device label has three states: connected shows both versions, gone names the lost adapter,
// and anything else shows unknown. Type and index are locked while connected so they keep matching
// the worker that was built from them.
void QUserDlgFirmUpdate::uiRefresh()
{
    if (m_connected) {
        ui->label_devInfo->setText(tr("设备信息:") + tr(" 硬件版本:") + QFirmPackage::versionText(m_devHw) +
                                   tr(" 固件版本:") + QFirmPackage::versionText(m_devFw));
        ui->pushButton_devCon->setText(tr("①断开连接"));
    } else if (m_gone) {
        ui->label_devInfo->setText(tr("设备信息:") + tr("设备%1已断开").arg(m_goneName));
        ui->pushButton_devCon->setText(tr("①连接设备"));
    } else {
        ui->label_devInfo->setText(tr("设备信息:") + tr("未知"));
        ui->pushButton_devCon->setText(tr("①连接设备"));
    }
    ui->comboBox_devType->setEnabled(!m_connected);
    ui->comboBox_devIndex->setEnabled(!m_connected);
    // "③停止" only while a transfer runs: a run that ended with the adapter
    // (a disabled button) must not offer to stop what is no longer there.
    ui->pushButton_start->setEnabled(m_connected && m_pkgOk);
    ui->pushButton_start->setText(m_updating ? tr("③停止") : tr("③开始"));
    ui->label_fileInfo->setText(m_pkgOk ? m_pkg.infoText() : tr("文件信息:") + tr("未知"));
}

// Does nothing without a worker. Otherwise it stops any busy run, then tries to open the link and,
// only if that succeeds, sends updateReqOff and closes the link again.
void QUserDlgFirmUpdate::deviceLetGo()
{
    if (!m_worker)
        return;
    if (m_worker->isBusy())
        m_worker->updateStop();
    m_worker->linkOpen();
    if (m_worker->isLinkOpen()) {
        m_worker->updateReqOff();
        m_worker->linkClose();
    }
}

QString QUserDlgFirmUpdate::goneAdvice(const QString &adapter) const
{
    return tr("设备%1已断开，请插好设备后点击“①连接设备”重新连接。").arg(adapter);
}

// The name is read before the link closes. m_gone keeps that name in the device label until a
// later connect succeeds.
void QUserDlgFirmUpdate::adapterLost()
{
    // Its handle is dead for good: the link goes, and only a new connect
    // (a new worker) reaches the adapter again once it is back.
    m_goneName = m_worker ? m_worker->adapterName() : QString();
    if (m_worker)
        m_worker->linkClose();
    m_connected = 0;
    m_updating = 0;
    m_gone = 1;
    uiRefresh();
}

void QUserDlgFirmUpdate::workerRelease()
{
    if (!m_worker)
        return;
    deviceLetGo();
    // Dropping the signal connections first means no updateResult can reach this dialog while the
    // worker is being deleted.
    m_worker->disconnect(this);
    delete m_worker; // waits for its thread
    m_worker = nullptr;
}

// Works as a toggle. While disconnected it connects; while connected it lets the device go but
// keeps the worker, which the next connect or workerRelease deletes.
void QUserDlgFirmUpdate::slotConnect()
{
    if (!m_connected) {
        devConnect();
        return;
    }
    deviceLetGo();
    m_connected = 0;
    m_updating = 0;
    uiRefresh();
}

// An old worker is deleted here without deviceLetGo. The name is captured before opening so both
// failure boxes can name the adapter.
void QUserDlgFirmUpdate::devConnect()
{
    if (m_worker) {
        m_worker->disconnect(this);
        delete m_worker;
        m_worker = nullptr;
    }
    m_worker = new QFirmUpdateSrv(ui->comboBox_devType->currentText(), 0, ui->comboBox_devIndex->currentIndex());
    m_worker->setWaits(m_waits[0], m_waits[1], m_waits[2]);
    connect(m_worker, &QFirmUpdateSrv::updateResult, this, &QUserDlgFirmUpdate::slotUpdateResult);
    const QString name = m_worker->adapterName();
    if (m_worker->linkOpen() != 0) {
        QUserMessageBox::msgError(this, tr("错误"),
                                  tr("设备打开失败") + "\r\n" +
                                      tr("未找到设备%1，请检查设备类型、索引和USB连接后重新连接。").arg(name));
        return;
    }
    // adapterGone is asked before linkClose, so the box can tell an adapter that left the host
    // from one that did not answer. A failure leaves m_connected at 0.
    if (m_worker->versionGet(1) != 0) {
        const bool gone = m_worker->adapterGone();
        m_worker->linkClose();
        QUserMessageBox::msgError(this, tr("错误"),
                                  tr("升级请求失败") + "\r\n" +
                                      (gone ? goneAdvice(name)
                                            : tr("设备%1未进入升级模式或未回答版本查询，请重新插拔设备后再连接。")
                                                  .arg(name)));
        return;
    }
    m_devHw = m_worker->hwVersion();
    m_devFw = m_worker->fwVersion();
    m_connected = 1;
    m_gone = 0;
    uiRefresh();
}

// A cancelled chooser returns an empty path and gets the NoFile warning.
void QUserDlgFirmUpdate::slotFileSelect()
{
    const QString path =
        QUserPrompt::instance()->getOpenFileName(this, tr("选择升级包"), QString(), QStringLiteral("(*.dat)"));
    if (path.isEmpty()) {
        QUserMessageBox::msgWarning(this, tr("警告"), QFirmPackage::checkText(QFirmPackage::NoFile));
        return;
    }
    // The path is shown even when the package is then rejected. A rejected file leaves m_pkg and
    // m_pkgOk as they were, so a previously accepted package stays selected.
    ui->lineEdit_filePath->setText(path);
    QFirmPackage pkg;
    const QFirmPackage::Check c = QFirmPackage::inspect(path, &pkg);
    if (c != QFirmPackage::Accepted) {
        QUserMessageBox::msgWarning(this, tr("警告"), QFirmPackage::checkText(c));
        return;
    }
    m_pkg = pkg;
    m_pkgOk = 1;
    uiRefresh();
}

// The start button doubles as stop while m_updating is set. Otherwise the checks run in order:
// adapter gone, hardware mismatch, file size, and only then updateBegin. For example, if m_devHw
// differs from the package's hwVersion, only a warning is shown and nothing is sent.
void QUserDlgFirmUpdate::slotStartUpdate()
{
    if (!m_worker)
        return;
    if (m_updating) {
        m_worker->updateStop();
        m_updating = 0;
        uiRefresh();
        return;
    }
    if (!m_connected || !m_pkgOk)
        return;
    // An adapter that left the host since the connect: the update cannot
    // reach it on this connection, however often it is started.
    if (m_worker->adapterGone()) {
        const QString name = m_worker->adapterName();
        adapterLost();
        QUserMessageBox::msgError(this, tr("错误"), tr("升级失败，设备%1已断开!!!").arg(name) + "\r\n" + goneAdvice(name));
        return;
    }
    if (m_devHw != m_pkg.hwVersion) {
        QUserMessageBox::msgWarning(this, tr("警告"), tr("升级失败，硬件版本不匹配!!!"));
        return;
    }
    // The package may have changed since it was chosen: one without a whole
    // segment and at least one image byte is refused before anything is sent.
    if (QFileInfo(m_pkg.path).size() < QFirmPackage::kMinSize) {
        QUserMessageBox::msgWarning(this, tr("警告"), QFirmPackage::checkText(QFirmPackage::SizeError));
        return;
    }
    m_worker->updateBegin(m_pkg.path);
    m_updating = 1;
    // Clears any failed or cancelled text left on the bar from an earlier run.
    showRunEnd(RunUnderWay);
    uiRefresh();
}

// RunUnderWay and RunSucceeded both show the plain percentage; only failure and cancellation add
// words around it.
void QUserDlgFirmUpdate::showRunEnd(RunEnd end)
{
    // The bar keeps how far the run came; its text says how it ended, so a
    // bar left part-way is never taken for a run still going.
    QProgressBar *bar = ui->progressBar_update;
    switch (end) {
    case RunUnderWay:
    case RunSucceeded:
        bar->setFormat(QStringLiteral("%p%"));
        break;
    case RunFailed:
        bar->setFormat(tr("升级失败") + QStringLiteral(" (%p%)"));
        break;
    case RunStopped:
        bar->setFormat(tr("升级已取消") + QStringLiteral(" (%p%)"));
        break;
    }
}

// msgType 0 marks the start, 1 carries the percent in value, and 2 ends the run. With 2, value 1
// is success, -7 is a stop and anything else is a failure. For example, value -6 with the adapter
// still present gives the worker's tip followed by the reconnect advice.
void QUserDlgFirmUpdate::slotUpdateResult(int msgType, int value, QString tipStr)
{
    switch (msgType) {
    case 0:
        logLine(QStringLiteral("Firm Update Result:Start..."));
        break;
    case 1:
        ui->progressBar_update->setValue(value);
        break;
    case 2:
        m_updating = 0;
        showRunEnd(value == 1 ? RunSucceeded : value == -7 ? RunStopped : RunFailed);
        if (value == 1) {
            logLine(QStringLiteral("Firm Update Success..."));
            QUserMessageBox::msgCheck(this, tr("升级完成"), tr("恭喜您升级成功!\r\n请重启设备!!!"));
        } else {
            logLine(QStringLiteral("Firm Update Fail..."));
            // The box says what failed (the worker's tip) and the way back.
            QString text = tipStr.isEmpty() ? tr("升级失败!!!") : tipStr;
            // The gone check comes first: a lost adapter gets the replug advice and adapterLost,
            // even when value is -6 or -1.
            if (m_worker && m_worker->adapterGone()) {
                const QString name = m_worker->adapterName();
                adapterLost();
                text += "\r\n" + goneAdvice(name);
            } else if (value == -6 || value == -1) {
                // The target may have left update mode or reset: connecting
                // again puts it back into update mode.
                text += "\r\n" + tr("请点击“①断开连接”后重新连接设备，再点击“③开始”重新升级。");
            }
            QUserMessageBox::msgError(this, tr("错误"), text);
        }
        uiRefresh();
        break;
    default:
        break;
    }
}

void QUserDlgFirmUpdate::slotCancelExit()
{
    // The worker is released, which stops any run and lets the adapter go, before the frame ends
    // with result 0.
    workerRelease();
    if (m_frame)
        m_frame->dlgDone(0);
}
