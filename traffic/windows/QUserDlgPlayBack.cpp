/*
 * Loads a recorded trace file (BLF or ASC) into a cache and replays its frames to a device adapter
 * at a chosen interval and step, with a worker running on its own thread. Each button fills the
 * shared job record and hands it to the worker through workRun. The worker answers with notice
 * signals, phase 0 at start and phase 1 at end, which lead to loadEndShow or sendEndShow. A load
 * runs under a modal progress dialog and a send does not. The flags job.running and loading,
 * through buttonRefresh, keep a new load or send from starting while one is in flight, and the
 * destructor stops the worker before freeing the record and the cache.
 */
#include "traffic/windows/QUserDlgPlayBack.h"

#include "core/QUserTypedNumber.h"
#include "devices/QUserDeviceAdapter.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserProgressDlg.h"
#include "widgets/QUserPrompt.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Largest send step the dialog accepts; the step label and the step error text both quote this
// same bound.
constexpr int kStepMax = 32;

// Writes one unquoted debug line prefixed with the dialog's tag.
void logLine(const QString &text) { qDebug().noquote() << "QUserDlgPlayBack" << ">" << text; }

} // namespace

// ---- form -----------------------------------------------------------------------

void Ui_QUserDlgPlayBack::setupUi(QWidget *w)
{
    // An object name already set on the widget is kept.
    if (w->objectName().isEmpty())
        w->setObjectName(QStringLiteral("QUserDlgPlayBack"));
    w->resize(513, 221);
    verticalLayout = new QVBoxLayout(w);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    label = new QLabel(w);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout_2->addWidget(label);
    lineEdit_path = new QLineEdit(w);
    lineEdit_path->setObjectName(QStringLiteral("lineEdit_path"));
    horizontalLayout_2->addWidget(lineEdit_path);
    pushButton_load = new QPushButton(w);
    pushButton_load->setObjectName(QStringLiteral("pushButton_load"));
    horizontalLayout_2->addWidget(pushButton_load);
    verticalLayout->addLayout(horizontalLayout_2);

    horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    label_msg = new QLabel(w);
    label_msg->setObjectName(QStringLiteral("label_msg"));
    horizontalLayout_3->addWidget(label_msg);
    verticalLayout->addLayout(horizontalLayout_3);

    horizontalLayout_5 = new QHBoxLayout;
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    label_2 = new QLabel(w);
    label_2->setObjectName(QStringLiteral("label_2"));
    horizontalLayout_5->addWidget(label_2);
    lineEdit_time = new QLineEdit(w);
    lineEdit_time->setObjectName(QStringLiteral("lineEdit_time"));
    horizontalLayout_5->addWidget(lineEdit_time);
    label_4 = new QLabel(w);
    label_4->setObjectName(QStringLiteral("label_4"));
    horizontalLayout_5->addWidget(label_4);
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacer);
    verticalLayout->addLayout(horizontalLayout_5);

    horizontalLayout_6 = new QHBoxLayout;
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    label_5 = new QLabel(w);
    label_5->setObjectName(QStringLiteral("label_5"));
    horizontalLayout_6->addWidget(label_5);
    lineEdit_step = new QLineEdit(w);
    lineEdit_step->setObjectName(QStringLiteral("lineEdit_step"));
    horizontalLayout_6->addWidget(lineEdit_step);
    label_6 = new QLabel(w);
    label_6->setObjectName(QStringLiteral("label_6"));
    horizontalLayout_6->addWidget(label_6);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_6->addItem(horizontalSpacer_2);
    verticalLayout->addLayout(horizontalLayout_6);

    horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    label_3 = new QLabel(w);
    label_3->setObjectName(QStringLiteral("label_3"));
    horizontalLayout_4->addWidget(label_3);
    progressBar = new QProgressBar(w);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // The 24 is only a form default: the constructor sets the range to 0..100 and the value to 0.
    progressBar->setValue(24);
    horizontalLayout_4->addWidget(progressBar);
    verticalLayout->addLayout(horizontalLayout_4);

    horizontalLayout_7 = new QHBoxLayout;
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    checkBox_autoStop = new QCheckBox(w);
    checkBox_autoStop->setObjectName(QStringLiteral("checkBox_autoStop"));
    horizontalLayout_7->addWidget(checkBox_autoStop);
    checkBox_cycle = new QCheckBox(w);
    checkBox_cycle->setObjectName(QStringLiteral("checkBox_cycle"));
    horizontalLayout_7->addWidget(checkBox_cycle);
    verticalLayout->addLayout(horizontalLayout_7);

    line = new QFrame(w);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);

    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pushButton_start = new QPushButton(w);
    pushButton_start->setObjectName(QStringLiteral("pushButton_start"));
    horizontalLayout->addWidget(pushButton_start);
    pushButton_stop = new QPushButton(w);
    pushButton_stop->setObjectName(QStringLiteral("pushButton_stop"));
    horizontalLayout->addWidget(pushButton_stop);
    pushButton_cancel = new QPushButton(w);
    pushButton_cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    horizontalLayout->addWidget(pushButton_cancel);
    verticalLayout->addLayout(horizontalLayout);

    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);

    // connectSlotsByName only wires slots named after objects; every button and box here is
    // connected explicitly in the constructor.
    retranslateUi(w);
    QMetaObject::connectSlotsByName(w);
}

void Ui_QUserDlgPlayBack::retranslateUi(QWidget *w)
{
    const char *ctx = "QUserDlgPlayBack";
    // Both number boxes start at "1", so a fresh dialog passes the interval and step checks in
    // sendParamCheck.
    w->setWindowTitle(QCoreApplication::translate(ctx, "Form"));
    label->setText(QCoreApplication::translate(ctx, "数据文件:"));
    pushButton_load->setText(QCoreApplication::translate(ctx, "加载"));
    label_msg->setText(QCoreApplication::translate(ctx, "帧总数量:0"));
    label_2->setText(QCoreApplication::translate(ctx, "发送间隔:"));
    lineEdit_time->setText(QCoreApplication::translate(ctx, "1"));
    label_4->setText(QCoreApplication::translate(ctx, "(单位:毫秒)"));
    label_5->setText(QCoreApplication::translate(ctx, "发送步长:"));
    lineEdit_step->setText(QCoreApplication::translate(ctx, "1"));
    label_6->setText(QCoreApplication::translate(ctx, "(有效值:1-32)"));
    label_3->setText(QCoreApplication::translate(ctx, "发送进度:"));
    checkBox_autoStop->setText(QCoreApplication::translate(ctx, "发送失败自动停止"));
    checkBox_cycle->setText(QCoreApplication::translate(ctx, "循环发送"));
    pushButton_start->setText(QCoreApplication::translate(ctx, "启动发送"));
    pushButton_stop->setText(QCoreApplication::translate(ctx, "停止发送"));
    pushButton_cancel->setText(QCoreApplication::translate(ctx, "退出"));
}

// ---- dialog ---------------------------------------------------------------------

QUserDlgPlayBack::QUserDlgPlayBack(QWidget *parent) : QWidget(parent)
{
    // The worker must exist before the thread wrapper is given it and before the signal
    // connections below are made.
    ui = new Ui_QUserDlgPlayBack;
    work = std::make_unique<QPlayBackWork>();
    // The cache path is fixed for the dialog's life and is deleted in the destructor.
    job.cachePath = QPlayBackWork::newCachePath();
    ui->setupUi(this);
    // The path box is read-only to the user; it is filled only from the file chooser in
    // slotFileLoadGet.
    ui->lineEdit_path->setEnabled(false);
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    // The thread is started once, before any request, and serves every later load and send.
    workThread.setWork(work.get());
    workThread.start();
    frame.reset(new Dialog(QStringLiteral(":/res/play.png"), QString(), tr("数据回放"), 19));

    connect(ui->checkBox_autoStop, &QCheckBox::stateChanged, this, &QUserDlgPlayBack::slotChkBoxStateChanged);
    connect(ui->checkBox_cycle, &QCheckBox::stateChanged, this, &QUserDlgPlayBack::slotChkBoxStateChanged);
    connect(ui->pushButton_load, &QPushButton::clicked, this, &QUserDlgPlayBack::slotFileLoadGet);
    connect(ui->pushButton_start, &QPushButton::clicked, this, &QUserDlgPlayBack::slotFileSendStart);
    connect(ui->pushButton_stop, &QPushButton::clicked, this, &QUserDlgPlayBack::slotFileSendStop);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &QUserDlgPlayBack::slotCancelExit);
    // Worker progress goes straight to the bar; during a load workRun also routes it to the
    // progress dialog.
    connect(work.get(), &QUserWork::progressValue, ui->progressBar, &QProgressBar::setValue);
    connect(work.get(), &QUserWork::notice, this, &QUserDlgPlayBack::slotPlayBackWorkNoticeHandle);
    // Closing the frame takes the same path as the exit button.
    connect(frame.get(), &Dialog::userCloseEvent, this, &QUserDlgPlayBack::slotDlgClose);
    // Nothing is running yet, so start and load are enabled and stop is disabled.
    buttonRefresh();
}

QUserDlgPlayBack::~QUserDlgPlayBack()
{
    // A job may be running on the worker's thread with the record and the
    // cache in hand. Ask it to stop, end the thread and wait for it; only
    // then do the worker, the record and the cache file go.
    if (work) {
        // Cut first so no notice or progress from the stopping job reaches a dialog being torn
        // down.
        disconnect(work.get(), nullptr, this, nullptr);
        work->reqStop();
    }
    if (workThread.thread) {
        workThread.thread->quit();
        workThread.thread->wait();
        delete workThread.thread;
        workThread.thread = nullptr;
    }
    // Cleared so the wrapper holds no pointer to the worker reset on the next line.
    workThread.work = nullptr;
    work.reset();
    // Removed only after the thread has ended, so no job is still writing the cache.
    if (!job.cachePath.isEmpty())
        QFile::remove(job.cachePath);
    delete ui;
    ui = nullptr;
    frame.release();
}

bool QUserDlgPlayBack::devSet(const QString &devId, QUserDeviceAdapter *adapter)
{
    // The old adapter is unhooked so that losing a device no longer in use cannot stop this send;
    // UniqueConnection keeps a repeat call with the same adapter from connecting twice.
    if (job.devAdapter)
        disconnect(job.devAdapter, &QUserDeviceAdapter::devLost, this, &QUserDlgPlayBack::slotDevLost);
    job.devId = devId;
    job.devAdapter = adapter;
    if (adapter)
        connect(adapter, &QUserDeviceAdapter::devLost, this, &QUserDlgPlayBack::slotDevLost, Qt::UniqueConnection);
    // There is no failing case; it returns true for any input, a null adapter included.
    return true;
}

void QUserDlgPlayBack::slotDevLost(QString, int, QStringList devIds, QStringList)
{
    // Every further step would be refused: the send ends here and says why.
    if (!job.running || !devIds.contains(job.devId))
        return;
    // sendEndShow checks this flag before the worker's result, so the lost-adapter message wins.
    job.adapterLost = true;
    work->reqStop();
}

int QUserDlgPlayBack::dialogShow()
{
    // Returns 0 whether or not a frame exists.
    if (!frame)
        return 0;
    // Width is a quarter of the primary screen, e.g. 1920 gives 480; the height is kept.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->geometry().width() / 4, height());
    // The widget is placed in a new layout that the frame takes as its content.
    QHBoxLayout *layout = new QHBoxLayout;
    layout->addWidget(this);
    frame->setContentLayout(layout, width(), height());
    frame->dlgShow();
    return 0;
}

void QUserDlgPlayBack::buttonRefresh()
{
    // A send or a load in flight owns the record and the cache: neither a
    // new send nor a new load may start until its end notice has come.
    const bool busy = job.running || loading;
    ui->pushButton_start->setEnabled(!busy);
    ui->pushButton_stop->setEnabled(job.running);
    ui->pushButton_load->setEnabled(!busy);
    // The bar is also set from the stored progressValue, so each refresh can move it back to a
    // saved point.
    ui->progressBar->setValue(progressValue);
}

void QUserDlgPlayBack::slotFileLoadGet()
{
    // Returns at once when jobPending reports work in hand.
    if (jobPending())
        return;
    logLine(QStringLiteral("加载发送文件..."));
    const QString path = QUserPrompt::instance()->getOpenFileName(this, tr("加载文件"), QStringLiteral("../"),
                                                                  QStringLiteral("Record File(*.blf *asc)"));
    // A cancelled chooser gives an empty path and leaves the record untouched.
    if (path.isEmpty())
        return;
    ui->lineEdit_path->setText(path);
    job.filePath = path;
    // The request type stays in the record; the notice handler reads it to tell a load's end from
    // a send's.
    job.reqType = QUserPlayBackParam::ReqLoad;
    workRun();
}

void QUserDlgPlayBack::slotFileSendStart()
{
    if (jobPending())
        return;
    // The check fills interval, step and both flags into the record, or refuses with a message.
    if (!sendParamCheck())
        return;
    job.reqType = QUserPlayBackParam::ReqSend;
    // Reset before the run so an earlier loss cannot colour this send's end message.
    job.adapterLost = false;
    // Set here, before the worker's start notice, so the buttons lock at once.
    job.running = true;
    progressValue = 0;
    buttonRefresh();
    workRun();
}

// Only asks for a stop; the buttons and the message change when the end notice arrives.
void QUserDlgPlayBack::slotFileSendStop() { work->reqStop(); }

void QUserDlgPlayBack::slotChkBoxStateChanged(int)
{
    // Both flags are read from their boxes whichever one changed.
    job.autoStop = ui->checkBox_autoStop->isChecked();
    job.cycle = ui->checkBox_cycle->isChecked();
}

int QUserDlgPlayBack::workRun()
{
    // Made once, on first use, and kept in the record for every later run.
    if (!job.progressDlg) {
        job.progressDlg = new QUserProgressDlg;
        // A progress dialog arms a timer at construction that shows it after
        // a few seconds; a send never shows it.
        job.progressDlg->reset();
    }
    QUserProgressDlg *pd = job.progressDlg;
    if (job.reqType == QUserPlayBackParam::ReqSend) {
        // A send drops the load dialog's links, so neither its stop nor its progress reaches that
        // dialog; the call returns without waiting.
        disconnect(work.get(), QOverload<>::of(&QUserWork::stop), pd, &QProgressDialog::cancel);
        disconnect(work.get(), &QUserWork::progressValue, pd, &QProgressDialog::setValue);
        work->reqRun(job.reqType, &job);
        return 0;
    }

    pd->reset(); // clears the cancel state of an earlier load
    pd->setWindowModality(Qt::ApplicationModal);
    pd->setRange(0, 100);
    pd->setValue(0);
    pd->setWindowTitle(tr("加载中..."));
    pd->setLabelText(tr("加载中..."));
    // UniqueConnection keeps repeated loads from stacking duplicate links.
    connect(work.get(), QOverload<>::of(&QUserWork::stop), pd, &QProgressDialog::cancel, Qt::UniqueConnection);
    connect(work.get(), &QUserWork::progressValue, pd, &QProgressDialog::setValue, Qt::UniqueConnection);
    if (frame) {
        const QRect f = frame->geometry();
        // Centres the dialog on the frame: a frame at left 100 and width 600 with a 200-wide
        // dialog gives x = 100 + 300 - 100 = 300.
        pd->move(f.left() + f.width() / 2 - pd->width() / 2, f.top() + f.height() / 2 - pd->height() / 2);
    }
    // loading locks the buttons; loadEnded stays false until loadEndShow runs.
    loading = true;
    loadEnded = false;
    buttonRefresh();
    work->reqRun(job.reqType, &job);
    // The modal run spins a nested event loop in which the dialog may be destroyed; the guard
    // tells the code after it whether it may still touch members.
    const QPointer<QUserDlgPlayBack> self(this);
    QUserPrompt::instance()->exec(pd);
    if (!self)
        return 0; // closed from within the modal run
    // Closed before the load reported its end: the user cancelled.
    if (!loadEnded)
        work->reqStop();
    return 0;
}

bool QUserDlgPlayBack::sendParamCheck()
{
    const QString timeText = ui->lineEdit_time->text();
    // Blank or all-space text is refused before any number is read.
    if (timeText.trimmed().isEmpty()) {
        QUserMessageBox::msgError(this, tr("错误"), tr("间隔时间参数不能为空!"));
        return false;
    }
    // Each number as typed through the one reader, in the range its box
    // states: a text that is no whole number there is refused naming the
    // field, and the record keeps what it had. The interval takes every
    // whole milliseconds but 0 (a negative one pauses once), and its box
    // says so.
    int64_t interval = 0;
    // Any whole number in the int32 range passes except 0, so "-5" is taken as -5 while "0" or
    // "1.5" is refused; the message lists the negative and positive ranges.
    if (!typednumber::readWhole(timeText, INT32_MIN, INT32_MAX, &interval) || interval == 0) {
        QUserMessageBox::msgError(this, tr("错误"),
                                  QObject::tr("[发送间隔]:有效范围:")
                                      + QStringLiteral("%1--1,1-%2").arg(INT32_MIN).arg(INT32_MAX));
        return false;
    }
    // Fits in int because the read was limited to the int32 range.
    job.interval = int(interval);
    int64_t step = 0;
    // Only 1 to 32 passes: "0" or "33" is refused and the record keeps its old step.
    if (!typednumber::readWhole(ui->lineEdit_step->text(), 1, kStepMax, &step)) {
        QUserMessageBox::msgError(this, tr("错误"),
                                  QObject::tr("[发送步长]:有效范围:") + QStringLiteral("1-%1").arg(kStepMax));
        return false;
    }
    job.step = int(step);
    // A count of zero means nothing has been loaded, or the load found no frames.
    if (job.recordCount == 0) {
        QUserMessageBox::msgWarning(this, tr("警告"), tr("无可发送数据!"));
        return false;
    }
    // A channel that is closed, or whose adapter has gone, takes nothing:
    // a send onto it would run through the cache sending nothing.
    if (job.devAdapter && !job.devAdapter->sendable(job.devId)) {
        QUserMessageBox::msgWarning(this, tr("警告"), tr("设备通道未打开或已断开连接,无法发送!请先打开设备。"));
        return false;
    }
    // Read again here so the record matches the boxes at start even without a state change.
    job.autoStop = ui->checkBox_autoStop->isChecked();
    job.cycle = ui->checkBox_cycle->isChecked();
    return true;
}

void QUserDlgPlayBack::slotPlayBackWorkNoticeHandle(void *param, int phase, int)
{
    // Notices for any other record are ignored; the third argument is unused.
    if (param != &job)
        return;
    if (phase == 0) {
        if (job.reqType == QUserPlayBackParam::ReqSend) {
            // Marks the send as running again in case the start notice comes after other changes.
            job.running = true;
            progressValue = 0;
        }
        // A load's start notice only refreshes the buttons.
        buttonRefresh();
    } else if (phase == 1) {
        if (job.reqType == QUserPlayBackParam::ReqLoad)
            loadEndShow();
        else
            sendEndShow();
    }
}

void QUserDlgPlayBack::loadEndShow()
{
    // loadEnded set below tells workRun, once its modal run returns, that no stop is needed.
    if (job.progressDlg)
        job.progressDlg->hide();
    loading = false;
    loadEnded = true;
    if (frame)
        frame->titleShow(QFileInfo(job.filePath).fileName());
    ui->label_msg->setText(tr("帧总数量:") + QString::number(job.recordCount));
    progressValue = 0;
    buttonRefresh();
    // A file cut short and damaged says both.
    if (job.cacheFailed) {
        // A cache write failure clears loadEnded again, so workRun treats the load as unfinished
        // and asks the worker to stop.
        loadEnded = false;
        buttonRefresh();
        // Messages go by priority: cache failure, then an unreadable file, damage with an early
        // end, damage alone, an early end alone, and success.
        QUserMessageBox::msgError(this, tr("错误"),
                                  tr("缓存文件<%1>写入失败:%2").arg(job.cachePath, job.cacheError));
    } else if (job.notTrace)
        QUserMessageBox::msgError(this, tr("错误"),
                                  tr("文件%1不是可读取的记录文件(ASC/BLF)!").arg(QFileInfo(job.filePath).fileName()));
    else if (job.damagedCount > 0 && job.endedEarly)
        QUserMessageBox::msgWarning(this, tr("警告"),
                                    tr("文件已损坏且提前结束(文件不完整),跳过了%1处损坏的数据,已加载%2条数据。")
                                        .arg(job.damagedCount)
                                        .arg(job.recordCount));
    else if (job.damagedCount > 0)
        QUserMessageBox::msgWarning(this, tr("警告"),
                                    tr("文件已损坏,跳过了%1处损坏的数据,已加载%2条数据。")
                                        .arg(job.damagedCount)
                                        .arg(job.recordCount));
    else if (job.endedEarly)
        QUserMessageBox::msgWarning(this, tr("警告"),
                                    tr("文件提前结束(文件不完整),已加载%1条数据。").arg(job.recordCount));
    else
        QUserMessageBox::msgCheck(this, tr("提示"), tr("成功加载%1条数据。").arg(job.recordCount));
}

void QUserDlgPlayBack::sendEndShow()
{
    // The bar keeps where the send left it.
    progressValue = ui->progressBar->value();
    // Cleared before the refresh so start and load unlock and stop locks.
    job.running = false;
    buttonRefresh();
    QString text;
    bool failed = false;
    // Frames the device refused make no complete send: how many went out is
    // said, whatever ended it. Within one pass it is told against the
    // file's frames (the ones never tried after a stop are not sent either);
    // a cycling send that went past the first pass, against the frames it
    // tried.
    const bool refused = job.framesSent < job.framesTried;
    // Worked cases: 100 frames, 100 tried, 97 sent gives 97 sent of 100 with 3 not sent; a cycle
    // with 250 tried and 248 sent gives 248 sent and 2 not sent; a stop after 40 tried and 38 sent
    // gives 38 of 100 and 62 not sent.
    const QString tally =
        job.framesTried > job.recordCount
            ? tr("已发送%1条,未发送%2条。").arg(job.framesSent).arg(job.framesTried - job.framesSent)
            : tr("已发送%1条,共%2条,未发送%3条。")
                  .arg(job.framesSent)
                  .arg(job.recordCount)
                  .arg(job.recordCount - job.framesSent);
    // A lost adapter always ends as a failure with the tally, whatever result the worker gave.
    if (job.adapterLost) {
        text = tr("适配器已断开连接,发送已停止!") + tally;
        failed = true;
    } else {
        switch (job.result) {
        case QUserPlayBackParam::ResultDone:
            // A finished pass with any refused frame is a failure; with none it is a plain
            // success.
            text = refused ? tr("发送失败!") + tally : tr("发送完成!");
            failed = refused;
            break;
        case QUserPlayBackParam::ResultStopped:
            // A stop with no refusals is not a failure and carries no tally.
            text = tr("发送已停止!");
            if (refused) {
                text += tally;
                failed = true;
            }
            break;
        default:
            // Any other result is a failure; the tally is added only if at least one frame was
            // tried.
            text = tr("发送失败!");
            if (job.framesTried > 0)
                text += tally;
            failed = true;
            break;
        }
    }
    // Unreadable frames are reported after the main text in every outcome.
    if (job.skippedCount > 0)
        text += tr("跳过%1条无法读取的数据。").arg(job.skippedCount);
    // The box type follows failed: an error box for failures, a check box otherwise.
    if (failed)
        QUserMessageBox::msgError(this, tr("提示"), text);
    else
        QUserMessageBox::msgCheck(this, tr("提示"), text);
}

void QUserDlgPlayBack::slotDlgClose()
{
    // Asks the worker to stop and closes the frame with code 0 without waiting for the job's end.
    work->reqStop();
    if (frame)
        frame->dlgDone(0);
}

// Exit behaves exactly like closing the frame.
void QUserDlgPlayBack::slotCancelExit() { slotDlgClose(); }

void QUserDlgPlayBack::slotOkExit()
{
    // Closes the frame with code 1 and, unlike the exit path, requests no stop.
    if (frame)
        frame->dlgDone(1);
}
