/*
 * Supplies the default answerer for modal runs, file and folder choosers, opening URLs and the
 * beep, and each call passes straight to the matching Qt call. instance() returns the answerer
 * installed through setInstance, or else a default made on first use. The save chooser is split in
 * two: the public step grants QUserFileSave::allowSave for a non-empty pick, and the protected
 * virtual chooseSaveFileName does the asking, so an override of the chooser still gets the grant.
 */
#include "widgets/QUserPrompt.h"

#include "core/QUserFileSave.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>

namespace {
// Not owned. The destructor resets it, so instance() never hands out an answerer that has been
// destroyed.
QUserPrompt *g_installed = nullptr;

QUserPrompt *defaultPrompt()
{
    // A function-local static is built on first use and lives until the program exits.
    static QUserPrompt def;
    return &def;
}
} // namespace

QUserPrompt::~QUserPrompt()
{
    // Only clears the slot if this answerer is still the installed one; an answerer replaced
    // earlier leaves its successor in place.
    if (g_installed == this)
        g_installed = nullptr;
}

QUserPrompt *QUserPrompt::instance()
{
    return g_installed ? g_installed : defaultPrompt();
}

QUserPrompt *QUserPrompt::setInstance(QUserPrompt *p)
{
    QUserPrompt *before = g_installed;
    g_installed = p;
    return before;
}

int QUserPrompt::exec(QDialog *dlg)
{
    // A null dialog is never run and gives 0, as if the user closed the window.
    return dlg ? dlg->exec() : 0;
}

QString QUserPrompt::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                     const QString &filter, QString *selectedFilter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter);
}

QStringList QUserPrompt::getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                          const QString &filter, QString *selectedFilter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter);
}

QString QUserPrompt::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                     const QString &filter, QString *selectedFilter)
{
    const QString path = chooseSaveFileName(parent, caption, dir, filter, selectedFilter);
    // An empty path means the user cancelled, so no save permission is granted.
    if (!path.isEmpty())
        QUserFileSave::allowSave(path);
    return path;
}

QString QUserPrompt::chooseSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                        const QString &filter, QString *selectedFilter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

QString QUserPrompt::getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

bool QUserPrompt::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void QUserPrompt::beep()
{
    QApplication::beep();
}
