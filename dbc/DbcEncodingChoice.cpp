#include "dbc/DbcEncodingChoice.h"

#include "core/QUserSysCfg.h"
#include "dbc/DbcLoadNote.h"
#include "widgets/QUserMessageBox.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace DbcEncodingChoice {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("DbcEncodingChoice", text); }

const char kAuto[] = "AUTO";

} // namespace

QString key(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("dbcEncoding_") + QString::fromLatin1(hash.left(16));
}

int stored(const QString &path)
{
    const QString v = QUserSysCfg::instance()->getString(key(path));
    if (v == QLatin1String("UTF-8"))
        return KDBC_ENCODING_UTF8;
    if (v == QLatin1String("GBK"))
        return KDBC_ENCODING_GBK;
    if (v == QLatin1String("CP1252"))
        return KDBC_ENCODING_CP1252;
    return -1;
}

bool store(const QString &path, int encoding)
{
    const QString value = encoding == KDBC_ENCODING_UTF8 ? QStringLiteral("UTF-8")
                          : encoding == KDBC_ENCODING_GBK ? QStringLiteral("GBK")
                          : encoding == KDBC_ENCODING_CP1252 ? QStringLiteral("CP1252")
                                                             : QString::fromLatin1(kAuto);
    qDebug().noquote() << QStringLiteral("DBC文件<%1>的编码选择:%2").arg(path, value);
    return QUserSysCfg::instance()->setString(key(path), value);
}

int otherReading(const DbcLoadReport &r)
{
    // A doubt, or bytes the reading could not decode (a GBK line among
    // UTF-8 that reads as UTF-8 that lost a byte).
    if (!r.nEncodingDoubtLine && !r.nBadBytes)
        return -1;
    if (r.nEncoding == KDBC_ENCODING_ASCII)
        return -1;
    switch (r.nEncoding) {
    case KDBC_ENCODING_GBK:
    case KDBC_ENCODING_GBK_BOM:
        return KDBC_ENCODING_UTF8;
    default:
        return KDBC_ENCODING_GBK;
    }
}

Answer afterLoad(QWidget *parent, const QString &path, const DbcLoadReport &r, int used)
{
    const QString note = DbcLoadNote::windowText(r);
    const QString now = DbcLoadNote::encodingName(r.nEncoding);
    if (used < 0) {
        const int other = otherReading(r);
        if (other < 0) {
            if (!note.isEmpty())
                QUserMessageBox::msgWarning(parent, tr("提示"), note);
            return Keep;
        }
        const QString name = DbcLoadNote::encodingName(quint32(other));
        const QString text = note + QLatin1Char('\n')
                             + tr("文字显示不对时,可按%1重新读取此文件;之后此文件一直按%1读取(记在本程序的设置中,不改动文件)。")
                                   .arg(name);
        const int answer = QUserMessageBox::msgChoice(parent, tr("提示"), text,
                                                      {tr("按%1读取").arg(name), tr("保持%1").arg(now)});
        if (answer != 1)
            return Keep;
        store(path, other);
        return Reload;
    }
    // Read as the user chose: a clean load says nothing more; trouble offers
    // kemsig's own rule back.
    if (r.nBadBytes == 0 && r.nDamagedLines == 0 && r.nEncodingDoubtLine == 0) {
        if (!note.isEmpty())
            QUserMessageBox::msgWarning(parent, tr("提示"), note);
        return Keep;
    }
    const QString text = (note.isEmpty() ? QString() : note + QLatin1Char('\n'))
                         + tr("此文件按您选择的编码%1读取。文字显示不对时,可改回自动识别编码。").arg(now);
    const int answer = QUserMessageBox::msgChoice(parent, tr("提示"), text,
                                                  {tr("自动识别编码"), tr("保持%1").arg(now)});
    if (answer != 1)
        return Keep;
    store(path, -1);
    return Reload;
}

} // namespace DbcEncodingChoice
