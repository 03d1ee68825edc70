/*
 * Checks a chosen firmware package by its size and the versions written in its file name, gives
 * the warning text of each refusal, and loads a package's segment and image for the transfer.
 * inspect runs the empty-path, size and name checks in that order, with nameVersions doing the
 * name. readFile opens the file and hands it to read, which fills the caller's segment buffer and
 * the image array.
 */
#include "devtools/QFirmPackage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("QFirmPackage", text);
}
} // namespace

QFirmPackage::Check QFirmPackage::nameVersions(const QString &fileName, uint16_t *hw, uint16_t *fw)
{
    if (fileName.size() < kMinNameLength)
        return NameLength;
    // The first ".v" in any case starts the versions: "app.v1.2.3.4.dat" leaves "1.2.3.4.dat",
    // whose four dots give parts 1, 2, 3, 4 and the unread extension.
    const int pos = fileName.indexOf(QLatin1String(".v"), 0, Qt::CaseInsensitive);
    if (pos < 0)
        return NoVersionMark;
    const QString rest = fileName.mid(pos + 2);
    if (rest.count(QLatin1Char('.')) != 4)
        return VersionFormat;
    const QStringList parts = rest.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    uint32_t n[4];
    for (int i = 0; i < 4; ++i) {
        // A part that is no number counts as 0; a number that does not fit
        // its byte is refused, as cut to 8 bits it would name other
        // hardware (258 would read as 2).
        const QString part = parts.at(i).trimmed();
        bool digits = !part.isEmpty();
        // Only ASCII digits make a number; other digit characters leave the part at 0.
        for (const QChar ch : part)
            digits = digits && ch.isDigit() && ch.unicode() < 128;
        if (!digits) {
            n[i] = 0;
            continue;
        }
        // Leading zeros go but the last character stays, so "0255" becomes "255" and "000" becomes
        // "0"; the three-character limit keeps toUInt from overflowing on long digit runs.
        const QString value = part.size() > 1 ? QString(part).remove(QRegularExpression("^0+(?=.)")) : part;
        if (value.size() > 3 || value.toUInt() > 255)
            return VersionRange;
        n[i] = value.toUInt();
    }
    if (hw)
        *hw = uint16_t(n[0] * 256u + n[1]);
    if (fw)
        *fw = uint16_t(n[2] * 256u + n[3]);
    return Accepted;
}

QFirmPackage::Check QFirmPackage::inspect(const QString &path, QFirmPackage *out)
{
    if (path.isEmpty())
        return NoFile;
    const QFileInfo info(path);
    // A path that does not exist reads as size 0 and fails here as SizeError.
    const qint64 size = info.size();
    if (size < kMinSize)
        return SizeError;
    uint16_t hw = 0, fw = 0;
    const Check c = nameVersions(info.fileName(), &hw, &fw);
    if (c != Accepted)
        return c;
    if (out) {
        out->path = info.filePath();
        out->size = size;
        out->hwVersion = hw;
        out->fwVersion = fw;
    }
    return Accepted;
}

QString QFirmPackage::checkText(Check c)
{
    switch (c) {
    case NoFile:
        return tr("升级包为空!");
    case SizeError:
        return tr("文件大小错误!");
    case NameLength:
        return tr("文件名称长度错误!");
    case NoVersionMark:
        return tr("文件格式错误!");
    case VersionFormat:
        return tr("版本信息格式错误!");
    case VersionRange:
        return tr("版本号超出范围,每段应为0-255!");
    case Accepted:
        break;
    }
    return QString();
}

QString QFirmPackage::versionText(uint16_t v)
{
    // 258 becomes "V1.2".
    return QStringLiteral("V%1.%2").arg(v >> 8).arg(v & 0xFF);
}

QString QFirmPackage::infoText() const
{
    return tr("文件信息:") + tr("大小:") + QStringLiteral("%1Byte").arg(size) + tr(" 硬件版本:") +
           versionText(hwVersion) + tr(" 固件版本:") + versionText(fwVersion);
}

QFirmPackage::Read QFirmPackage::read(QIODevice &dev, qint64 size, uint8_t *segment, QByteArray &image)
{
    if (size < kMinSize)
        return TooShort;
    // The buffer is size + 16 bytes and must fit an int.
    if (size > qint64(std::numeric_limits<int>::max()) - 16)
        return ImageError; // no buffer holds it
    if (dev.read(reinterpret_cast<char *>(segment), kSegmentSize) != kSegmentSize)
        return SegmentError;
    const qint64 imageSize = size - kSegmentSize;
    image = QByteArray(int(size + 16), '\0');
    qint64 got = 0;
    // A read may return fewer bytes than asked, so it loops until the image is whole or the device
    // returns nothing.
    while (got < imageSize) {
        const qint64 r = dev.read(image.data() + got, imageSize - got);
        if (r <= 0)
            break;
        got += r;
    }
    if (got != imageSize)
        return ImageError;
    return ReadOk;
}

QFirmPackage::Read QFirmPackage::readFile(const QString &path, qint64 size, uint8_t *segment, QByteArray &image)
{
    if (size < kMinSize)
        return TooShort;
    // Checked before opening, so an oversized file reports TooLarge rather than ImageError.
    if (size > qint64(std::numeric_limits<int>::max()) - 16)
        return TooLarge;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return OpenError;
    const Read r = read(f, size, segment, image);
    f.close();
    return r;
}
