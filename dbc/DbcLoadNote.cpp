#include "dbc/DbcLoadNote.h"

#include "dbc/QKemsigLib.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

#include <cstring>

namespace DbcLoadNote {

DbcLoadReport read(const QKemsigLib &lib, DbcDatabase *db)
{
    DbcLoadReport r;
    std::memset(&r, 0, sizeof r);
    if (!db)
        return r;
    if (lib.getLoadReportSized) {
        if (lib.getLoadReportSized(db, &r, sizeof r) == 0)
            std::memset(&r, 0, sizeof r);
    } else if (lib.getLoadReport && lib.getLoadReport(db, &r) == 0) {
        std::memset(&r, 0, sizeof r);
    }
    return r;
}

uint8_t loadAs(const QKemsigLib &lib, DbcDatabase *db, const QString &path, const QByteArray &pathBytes,
               int encoding, bool noted)
{
    if (encoding < 0)
        return lib.loadFile(db, pathBytes.constData());
    if (!lib.loadFileAs) {
        qDebug().noquote() << QStringLiteral("WARNING:DBC文件<%1>:DBC库不能按指定编码读取,按自动识别读取...").arg(path);
        return lib.loadFile(db, pathBytes.constData());
    }
    if (noted)
        qDebug().noquote() << QStringLiteral("DBC文件<%1>按用户选择的编码%2读取").arg(path, encodingName(quint32(encoding)));
    return lib.loadFileAs(db, pathBytes.constData(), quint32(encoding));
}

bool nothingRead(const DbcLoadReport &r)
{
    return r.nDamagedLines > 0 && r.nReadLines == 0;
}

QString encodingName(quint32 encoding)
{
    switch (encoding) {
    case KDBC_ENCODING_ASCII:
        return QStringLiteral("ASCII");
    case KDBC_ENCODING_UTF8:
        return QStringLiteral("UTF-8");
    case KDBC_ENCODING_UTF8_BOM:
        return QStringLiteral("UTF-8 BOM");
    case KDBC_ENCODING_GBK:
        return QStringLiteral("GBK");
    case KDBC_ENCODING_CP1252:
        return QStringLiteral("CP1252");
    case KDBC_ENCODING_GBK_BOM:
        return QStringLiteral("GBK(UTF-8 BOM)");
    default:
        return QString::number(encoding);
    }
}

void log(const QString &path, const DbcLoadReport &r)
{
    qDebug().noquote() << QStringLiteral("DBC文件<%1>编码:%2").arg(path, encodingName(r.nEncoding));
    if (r.nDamagedLines)
        qDebug().noquote() << QStringLiteral("WARNING:DBC文件<%1>共%2行无法解析,第一处在第%3行...")
                                  .arg(path)
                                  .arg(r.nDamagedLines)
                                  .arg(r.nFirstDamagedLine);
    if (r.nCutLines)
        qDebug().noquote() << QStringLiteral("WARNING:DBC文件<%1>其中%2行超出记录上限或报文ID重复(值描述保留前16个,同ID报文保留第一个)...")
                                  .arg(path)
                                  .arg(r.nCutLines);
    if (r.nBadBytes)
        qDebug().noquote() << QStringLiteral("WARNING:DBC文件<%1>共%2个字节无法按%3解码,已显示为\uFFFD,第一处在第%4行...")
                                  .arg(path)
                                  .arg(r.nBadBytes)
                                  .arg(encodingName(r.nEncoding))
                                  .arg(r.nFirstBadByteLine);
    if (r.nEncodingDoubtLine)
        qDebug().noquote() << QStringLiteral("WARNING:DBC文件<%1>编码不确定:按%2读取,第%3行的文字按另一种编码也可读...")
                                  .arg(path)
                                  .arg(encodingName(r.nEncoding))
                                  .arg(r.nEncodingDoubtLine);
    if (r.nExtMuxLines)
        qDebug().noquote() << QStringLiteral("WARNING:DBC文件<%1>含扩展多路复用(SG_MUL_VAL_,第%2行起),未解析...")
                                  .arg(path)
                                  .arg(r.nFirstExtMuxLine);
}

QString windowText(const DbcLoadReport &r, bool encodingToo)
{
    QStringList parts;
    if (r.nDamagedLines)
        parts << QCoreApplication::translate("DbcLoadNote", "DBC文件有%1行无法解析,已跳过(第一处:第%2行)。")
                     .arg(r.nDamagedLines)
                     .arg(r.nFirstDamagedLine);
    if (r.nCutLines)
        parts << QCoreApplication::translate("DbcLoadNote", "其中%1行超出记录上限或与前面的报文ID重复,未读入或只读入一部分:值描述只保留前16个,同一ID的报文只保留文件中的第一个。").arg(r.nCutLines);
    // Behind a mark, GBK is read both where the body is no UTF-8 and where
    // it is UTF-8 only by chance ("系统" is "ϵͳ", no text, and no doubt is
    // told): the report does not tell the two apart, so the note says only
    // what was done; a doubt, where there is one, names its line below.
    if (encodingToo && r.nEncoding == KDBC_ENCODING_GBK_BOM)
        parts << QCoreApplication::translate("DbcLoadNote", "DBC文件以UTF-8 BOM开头,已按GBK读取。");
    if (encodingToo && r.nBadBytes)
        parts << QCoreApplication::translate("DbcLoadNote", "DBC文件有%1个字节无法按%2解码,已显示为\uFFFD(第一处:第%3行)。")
                     .arg(r.nBadBytes)
                     .arg(encodingName(r.nEncoding))
                     .arg(r.nFirstBadByteLine);
    // The line in doubt may be one the rule read in an encoding of its own
    // (a code page 1252 line of a UTF-8 file that GBK reads too): the note
    // names no pair of encodings.
    if (encodingToo && r.nEncodingDoubtLine)
        parts << QCoreApplication::translate("DbcLoadNote", "DBC文件的编码不确定:已按%1读取,第%2行的文字按另一种编码也可读,请核对文字。")
                     .arg(encodingName(r.nEncoding))
                     .arg(r.nEncodingDoubtLine);
    if (r.nExtMuxLines)
        parts << QCoreApplication::translate(
            "DbcLoadNote", "文件含扩展多路复用(SG_MUL_VAL_),未解析:多路复用信号只按其m/M标记显示。");
    return parts.join(QLatin1Char('\n'));
}

} // namespace DbcLoadNote
