#include "widgets/QUserHeldFileAsk.h"

#include "core/QUserFileSave.h"
#include "widgets/QUserMessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace heldfile {

QString questionText(const QString &path, const QString &what, bool partTaken)
{
    const QString whole = QFileInfo(path).absoluteFilePath();
    // A damaged file's whole parts were taken (a filter file's whole rules,
    // a settings file's whole lines); of a file not read nothing was.
    if (partTaken)
        return QCoreApplication::translate("QUserHeldFileAsk",
                                           "文件<%1>读入时未能完整读取:%2。已采用其中完整的部分,文件至今未被覆盖。\n"
                                           "保存将用当前的设置替换该文件,文件中未能读入的部分将丢失。\n确定保存吗?")
            .arg(whole, what);
    return QCoreApplication::translate("QUserHeldFileAsk",
                                       "文件<%1>读入时未能完整读取:%2。其内容未被采用,至今未被覆盖。\n"
                                       "保存将用当前的设置替换该文件,文件中原有的内容将丢失。\n确定保存吗?")
        .arg(whole, what);
}

bool mayReplace(QWidget *parent, const QString &path)
{
    // A name that is no file (a folder, a FIFO) cannot be replaced: the
    // save that follows fails and says so, with nothing to ask.
    if (!QUserFileSave::isHeld(path) || !QFileInfo(path).isFile())
        return true;
    const QString text = questionText(path, QUserFileSave::heldWhy(path), !QUserFileSave::heldUnread(path));
    if (QUserMessageBox::msgQuestionEx(parent, QCoreApplication::translate("QUserHeldFileAsk", "警告"), text, 0) != 1)
        return false;
    QUserFileSave::allowSave(path);
    return true;
}

} // namespace heldfile
