/*
 * Brings running record writers to an end when the program exits and reports frames that never
 * reached their files. atExit first waits briefly. If writers are still running, it lists each
 * one's file and pending frames and lets the user either watch a progress dialog until every
 * writer ends or give the frames up. Any late write failures are then shown, one message box each.
 * pendingOf and pendingLines read the same running list that the progress timer polls.
 */
#include "mainwindow/QUserRecordDrain.h"

#include "core/QUserDevId.h"
#include "traffic/QUserRecordWriter.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QProgressDialog>
#include <QTimer>

namespace {

// Sums the pending frames of all given writers; an empty list gives 0.
qint64 pendingOf(const std::vector<QUserRecordWriter::Running> &running)
{
    qint64 n = 0;
    for (const QUserRecordWriter::Running &r : running)
        n += r.pending;
    return n;
}

} // namespace

QStringList QUserRecordDrain::pendingLines(quint8 languageCode)
{
    QStringList lines;
    for (const QUserRecordWriter::Running &r : QUserRecordWriter::runningList())
        lines << tr("%1: 文件%2尚有%3帧未写入")
                     .arg(getDevIdTextEx(languageCode, r.devName).trimmed(), QDir::toNativeSeparators(r.path))
                     .arg(r.pending);
    return lines;
}

int QUserRecordDrain::tellUnsentFailures(quint8 languageCode)
{
    // One error box is shown per failure, and the count lets atExit treat any of them as an
    // unclean exit.
    const std::vector<QUserRecordWriter::LateFailure> late = QUserRecordWriter::takeLateFailures();
    for (const QUserRecordWriter::LateFailure &f : late) {
        QString text = getDevIdTextEx(languageCode, f.devName) + QStringLiteral(":")
                       + QCoreApplication::translate("MainWindow", "实时保存停止后,文件写入失败!");
        text += QStringLiteral("\r\n")
                + QCoreApplication::translate("MainWindow", "文件:%1").arg(QDir::toNativeSeparators(f.path));
        text += QStringLiteral("\r\n") + QCoreApplication::translate("MainWindow", "%1帧未写入文件。").arg(f.notWritten);
        QUserMessageBox::msgError(nullptr, QCoreApplication::translate("MainWindow", "错误"), text);
    }
    return int(late.size());
}

bool QUserRecordDrain::atExit(quint8 languageCode, std::chrono::milliseconds quickWait)
{
    // When every writer ends within quickWait, no question is asked.
    bool whole = QUserRecordWriter::waitAllEnded(quickWait);
    if (!whole) {
        const std::vector<QUserRecordWriter::Running> running = QUserRecordWriter::runningList();
        const qint64 total = pendingOf(running);
        qDebug().noquote() << QStringLiteral("Exit With %1 Record Writers Running, %2 Frames Not Written Yet...")
                                  .arg(running.size())
                                  .arg(total);
        const QString text = tr("以下实时保存文件尚有数据未写入磁盘:") + QLatin1Char('\n')
                             + pendingLines(languageCode).join(QLatin1Char('\n')) + QLatin1Char('\n')
                             + tr("[确定]等待写入完成(等待中可取消),[取消]放弃这些数据并退出。");
        // An answer of 1 chooses to wait; any other answer falls through to the give-up path
        // below.
        if (QUserMessageBox::msgQuestionEx(nullptr, tr("警告"), text, 0) == 1) {
            // Frames still to write, against those waiting when the user
            // chose: the bar moves as the disk takes them.
            QProgressDialog progress;
            progress.setWindowTitle(tr("写入中..."));
            progress.setLabelText(tr("正在将剩余数据写入文件,请稍候..."));
            progress.setCancelButtonText(tr("放弃"));
            // QProgressDialog takes an int, so the frame count is capped at 1,000,000,000; a total
            // of 0 gives Qt's busy indicator.
            progress.setRange(0, int(qMin<qint64>(total, 1000000000)));
            progress.setMinimumDuration(0);
            progress.setAutoClose(false);
            // With auto close and reset off, the bar can sit at its maximum (no frames pending but
            // a writer not yet ended) without closing. Only the timer's done or the cancel button
            // ends the dialog.
            progress.setAutoReset(false);
            // The timer is declared after progress, so it is destroyed first and its lambda never
            // outlives the dialog it captures by reference.
            QTimer tick;
            tick.setInterval(100);
            QObject::connect(&tick, &QTimer::timeout, &progress, [&progress, total] {
                if (QUserRecordWriter::waitAllEnded(std::chrono::milliseconds(0))) {
                    progress.done(QDialog::Accepted);
                    return;
                }
                const qint64 left = pendingOf(QUserRecordWriter::runningList());
                // Example: 5000 frames pending at the question and 1200 left give 3800; if new
                // frames push left above total, the value is held at 0.
                progress.setValue(int(qMin<qint64>(qMax<qint64>(total - left, 0), 1000000000)));
            });
            tick.start();
            // Closed by the timer once every writer ended, or cancelled.
            QUserPrompt::instance()->exec(&progress);
            tick.stop();
        }
        // Checked again with no wait, whether the user waited, cancelled or declined.
        whole = QUserRecordWriter::waitAllEnded(std::chrono::milliseconds(0));
        if (!whole) {
            // Given up knowingly: the log names each file and its frames.
            qDebug().noquote() << QStringLiteral("Record Writers Given Up By The User...");
            QUserRecordWriter::finishAll(std::chrono::milliseconds(0));
        }
    }
    // Late failures are reported even after giving up; the result is true only when all writers
    // ended and none failed.
    const bool failures = tellUnsentFailures(languageCode) > 0;
    return whole && !failures;
}
