#include "mainwindow/MainLoop.h"

#include "core/QUserFileSave.h"
#include "core/QUserSettingRange.h"
#include "core/QUserSysCfg.h"
#include "mainwindow/MainWindow.h"
#include "widgets/QUserMessageBox.h"
#include "widgets/QUserWindowPlace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QTranslator>
#include <QVariant>
#include <QWidget>

#include <memory>

void mainWindowPlace(QWidget *window, const QRect &available)
{
    const int w = available.width();
    const int h = available.height();
    // Half the area, but never smaller than the window shows its panels
    // whole at (on a small screen half of it would cut the send panel),
    // and never larger than the area; centred, which for half the area is
    // a quarter of each.
    const QSize size = QUserWindowPlace::openingSize(window, QSize(w / 2, h / 2).expandedTo(kMainWindowLeast), available);
    QUserWindowPlace::place(window, QPoint((w - size.width()) / 2, (h - size.height()) / 2), size, available);
}

int mainWindowLoop(const MainWindowFactory &make, const EventLoopRun &run)
{
    int built = 0;
    int code = 0;
    do {
        QWidget *window = make();
        ++built;
        const QRect area = QUserWindowPlace::screenArea();
        if (!area.isEmpty())
            mainWindowPlace(window, area);
        window->show();
        code = run(window);
        delete window;
    } while (code != 0);
    return built;
}

int unsavedFilesTell()
{
    // The last window took its translator with it: the box, and the
    // settings store's reasons made for it, are in the language the user
    // chose, which the store still holds.
    QUserSysCfg *cfg = QUserSysCfg::existing();
    std::unique_ptr<QTranslator> language;
    if (cfg && cfg->getString(QStringLiteral("language")) == QLatin1String("EN")) {
        language.reset(new QTranslator);
        if (language->load(QString::fromLatin1(MainWindow::kQmEnglish)))
            QCoreApplication::installTranslator(language.get());
        else
            language.reset();
    }
    // The settings store's changes that never reached its file (the window
    // layout and the other settings written as the windows went). A file
    // held since the start (not read whole) is written only on the user's
    // yes here, with every key it holds kept. A file that cannot take them
    // now (no file, one this user may not write, one that still cannot be
    // read whole for the merge): nothing to ask, the notice tells.
    // A no there is the user's word that the changes go: no box then tells
    // them as not saved.
    bool declined = false;
    if (cfg && !cfg->unsavedKeys().isEmpty() && QUserFileSave::isHeld(cfg->filePath()) &&
        QFileInfo(cfg->filePath()).isFile() && QFileInfo(cfg->filePath()).isWritable() &&
        QUserFileSave::readAgain(cfg->filePath()).state == QUserFileSave::ReadState::Whole) {
        const QString text =
            QCoreApplication::translate("MainWindow",
                                        "文件<%1>启动时未能完整读取:%2。本次运行更改的设置没有写入它:%3。\n"
                                        "是否现在写入?文件中其他的设置将保留。")
                .arg(cfg->filePath(), QUserFileSave::inLanguage(QUserFileSave::heldWhy(cfg->filePath())),
                     cfg->unsavedLabels());
        if (QUserMessageBox::msgQuestionEx(nullptr, QCoreApplication::translate("MainWindow", "警告"), text, 0) == 1) {
            QUserFileSave::allowSave(cfg->filePath());
            cfg->writeUnsaved();
        } else {
            declined = true;
        }
    }
    if (cfg && !declined)
        cfg->unsavedNote();
    const QStringList unsaved = QUserFileSave::takeUnsaved();
    if (!unsaved.isEmpty()) {
        QUserMessageBox::msgWarning(nullptr, QCoreApplication::translate("MainWindow", "错误"),
                                    QCoreApplication::translate("MainWindow", "以下文件未能保存:") + QLatin1Char('\n') +
                                        unsaved.join(QLatin1Char('\n')));
    }
    if (language)
        QCoreApplication::removeTranslator(language.get());
    return unsaved.size();
}

void damagedFilesTellInstall()
{
    QUserFileSave::setDamagedListener([](const QString &path, const QString &what, bool unreadable) {
        // Loads run inside other work (a window being built, a worker): the
        // box waits for the event loop.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // A file that held nothing (an empty one) is not held: nothing in it
        // can be lost, and the next save makes it whole.
        const bool keptAsIs = unreadable || QUserFileSave::isHeld(path);
        QMetaObject::invokeMethod(
            app,
            [path, what, unreadable, keptAsIs] {
                // A file not read at all is left as it is; of a damaged one
                // the whole parts were read. Either is replaced only on the
                // user's word (a box that asks, a save chooser, the question
                // at exit), which is all the box promises. The reason in the
                // language the window now speaks (the settings that name it
                // are read before it is known).
                const QString said = QUserFileSave::inLanguage(what);
                const QString text =
                    unreadable ? QCoreApplication::translate("MainWindow", "文件<%1>%2,未读入;未经您同意不会覆盖该文件。")
                                     .arg(path, said)
                    : keptAsIs ? QCoreApplication::translate("MainWindow", "文件<%1>已损坏(%2),只读取了其中完整的部分;未经您同意不会覆盖该文件。")
                                     .arg(path, said)
                               : QCoreApplication::translate("MainWindow", "文件<%1>%2,其中没有可丢失的设置;下次保存时将写入完整的设置。")
                                     .arg(path, said);
                QUserMessageBox::msgWarning(nullptr, QCoreApplication::translate("MainWindow", "警告"), text);
            },
            Qt::QueuedConnection);
    });
}

int leftoversSweep()
{
    return QUserFileSave::sweepLeftovers(QStringLiteral("setting")) +
           QUserFileSave::sweepLeftovers(QStringLiteral("."));
}

namespace {

// Refusals of stored values waiting for their box (reads may come from any
// thread), and whether the box is on its way.
QMutex refusalsMutex;
QList<settingrange::Refusal> refusalsPending;
bool refusalsBoxQueued = false;

// The readers name sys.ini and the windows' own files by file name or by
// their path under the working folder; all of them lie in "setting/".
QString settingsFileWhole(const QString &source)
{
    const QString relative = source.contains(QLatin1Char('/')) ? source : QStringLiteral("setting/") + source;
    return QFileInfo(relative).absoluteFilePath();
}

} // namespace

void outOfRangeTellInstall()
{
    settingrange::setRefusedListener([](const settingrange::Refusal &refusal) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        {
            QMutexLocker lock(&refusalsMutex);
            refusalsPending.append(refusal);
            if (refusalsBoxQueued)
                return;
            refusalsBoxQueued = true;
        }
        // Values read while a window is built (at the start, or when a tool
        // window opens) are told together, once its event loop runs.
        QMetaObject::invokeMethod(
            app,
            [] {
                QList<settingrange::Refusal> refusals;
                {
                    QMutexLocker lock(&refusalsMutex);
                    refusals.swap(refusalsPending);
                    refusalsBoxQueued = false;
                }
                if (refusals.isEmpty())
                    return;
                QStringList lines;
                for (const settingrange::Refusal &r : qAsConst(refusals))
                    lines << QCoreApplication::translate("MainWindow", "%1: %2 = \"%3\"(可取%4,本次使用%5)")
                                 .arg(settingsFileWhole(r.source), r.key, r.text, r.range, r.taken);
                QUserMessageBox::msgWarning(
                    nullptr, QCoreApplication::translate("MainWindow", "警告"),
                    QCoreApplication::translate("MainWindow",
                                                "以下设置在文件中的值超出范围,本次运行使用括号中的值;"
                                                "文件中的值保持不变,直到您修改该设置:")
                        + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
            },
            Qt::QueuedConnection);
    });
}
