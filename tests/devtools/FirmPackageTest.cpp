// The firmware package: versions from the name, the checks made when a file
// is chosen, and reading the segment and the image for the transfer.

#include "devtools/QFirmPackage.h"

#include "tests/support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

namespace {

// Byte i is (i * 7 + seed) & 0xFF, so seed 1 gives 1, 8, 15 and so on. Because 7 is odd, the
// pattern repeats only every 256 bytes, and a read that starts at the wrong offset shows up as a
// mismatch.
QByteArray pattern(int n, int seed = 1)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from this helper. The caller goes on, and its
    // later checks then fail.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(FirmPackage, VersionsFromTheName)
{
    struct Case {
        const char *name;
        QFirmPackage::Check check;
        uint16_t hw, fw;
    };
    const Case cases[] = {
        {"fw.v1.2.3.4.dat", QFirmPackage::Accepted, 0x0102, 0x0304},
        {"FW.V1.2.3.4.dat", QFirmPackage::Accepted, 0x0102, 0x0304},
        {"x.v1..3.4.dat", QFirmPackage::Accepted, 0x0100, 0x0304},
        {"a.vA.2.3.4.dat", QFirmPackage::Accepted, 0x0002, 0x0304},
        {"pkg.v10.20.30.40.dat", QFirmPackage::Accepted, 0x0A14, 0x1E28},
        {"a.v1.2.3.dat", QFirmPackage::NameLength, 0, 0},
        {"x.v1.2.3.4.5.dat", QFirmPackage::VersionFormat, 0, 0},
        {"my.video.v1.2.3.4.dat", QFirmPackage::VersionFormat, 0, 0},
        {"firmware-1.2.3.4.dat", QFirmPackage::NoVersionMark, 0, 0},
        {"abcdefghijkl", QFirmPackage::NameLength, 0, 0},
        // Each number has a byte: one above 255 is refused, not cut (0.258
        // would pass for V1.2).
        {"fw.v1.2.3.255.dat", QFirmPackage::Accepted, 0x0102, 0x03FF},
        {"fw.v001.0002.3.4.dat", QFirmPackage::Accepted, 0x0102, 0x0304},
        {"fw.v0.258.3.6.dat", QFirmPackage::VersionRange, 0, 0},
        {"fw.v256.0.3.6.dat", QFirmPackage::VersionRange, 0, 0},
        {"fw.v1.2.256.6.dat", QFirmPackage::VersionRange, 0, 0},
        {"fw.v1.2.3.1000.dat", QFirmPackage::VersionRange, 0, 0},
        {"fw.v1.2.3.99999999999.dat", QFirmPackage::VersionRange, 0, 0},
    };
    for (const Case &k : cases) {
        // Both start at 0xEEEE, so an accepted name that left them unwritten would fail. They are
        // checked only on acceptance, because no output is pinned for a refusal.
        uint16_t hw = 0xEEEE, fw = 0xEEEE;
        EXPECT_EQ(QFirmPackage::nameVersions(QString::fromUtf8(k.name), &hw, &fw), k.check) << k.name;
        if (k.check == QFirmPackage::Accepted) {
            EXPECT_EQ(hw, k.hw) << k.name;
            EXPECT_EQ(fw, k.fw) << k.name;
        }
    }
    // The high byte is written first and the low byte second, each in decimal: 0x0A14 becomes
    // V10.20.
    EXPECT_EQ(QFirmPackage::versionText(0x0102), "V1.2");
    EXPECT_EQ(QFirmPackage::versionText(0x0A14), "V10.20");
}

// A file must be larger than the 1024-byte segment (1025 passes, 1024 fails), and size is judged
// before the name. That is why a short file with a bad name reports SizeError.
TEST(FirmPackage, ChecksOfAChosenFileInTheirOrder)
{
    TempWorkDir dir;
    struct Case {
        const char *name;
        int size;
        QFirmPackage::Check check;
        const char *text;
    };
    const Case cases[] = {
        {"fw.v1.2.3.4.dat", 1025, QFirmPackage::Accepted, ""},
        {"fw.v1.2.3.4.dat", 1024, QFirmPackage::SizeError, "文件大小错误!"},
        {"a.v1.2.3.dat", 1024, QFirmPackage::SizeError, "文件大小错误!"}, // size is checked first
        {"a.v1.2.3.dat", 4000, QFirmPackage::NameLength, "文件名称长度错误!"},
        {"firmware-1234.dat", 4000, QFirmPackage::NoVersionMark, "文件格式错误!"},
        {"x.v1.2.3.4.5.dat", 4000, QFirmPackage::VersionFormat, "版本信息格式错误!"},
        {"fw.v0.258.3.4.dat", 4000, QFirmPackage::VersionRange, "版本号超出范围,每段应为0-255!"},
    };
    for (const Case &k : cases) {
        const QString path = QString::fromStdString(dir.file(k.name));
        writeFile(path, pattern(k.size));
        QFirmPackage pkg;
        // The -1 marks the record as untouched, so a refusal that wrote to it would show.
        pkg.size = -1;
        const QFirmPackage::Check c = QFirmPackage::inspect(path, &pkg);
        EXPECT_EQ(c, k.check) << k.name << " " << k.size;
        EXPECT_EQ(QFirmPackage::checkText(c), QString::fromUtf8(k.text));
        if (c == QFirmPackage::Accepted) {
            EXPECT_EQ(pkg.size, k.size);
            EXPECT_EQ(pkg.hwVersion, 0x0102);
            EXPECT_EQ(pkg.fwVersion, 0x0304);
            EXPECT_EQ(pkg.path, path);
            // Only the 1025-byte case is accepted, so this text with size 1025 fits every accepted
            // case.
            EXPECT_EQ(pkg.infoText(), QString::fromUtf8("文件信息:大小:1025Byte 硬件版本:V1.2 固件版本:V3.4"));
        } else {
            EXPECT_EQ(pkg.size, -1) << "a refusal leaves the record alone";
        }
        QFile::remove(path);
    }
    // An empty path is refused as NoFile before the record pointer is used, so nullptr is accepted
    // here.
    EXPECT_EQ(QFirmPackage::inspect(QString(), nullptr), QFirmPackage::NoFile);
    EXPECT_EQ(QFirmPackage::checkText(QFirmPackage::NoFile), QString::fromUtf8("升级包为空!"));
}

// The first 1024 bytes go to the segment and the rest to the image. The image is sized at the
// whole package plus 16: 6024 bytes give 6040, which is 5000 image bytes followed by 1040 zeros.
TEST(FirmPackage, ReadsSegmentAndImage)
{
    const QByteArray all = pattern(1024 + 5000, 3);
    QBuffer buf;
    buf.setData(all);
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    uint8_t seg[1024] = {};
    QByteArray image;
    ASSERT_EQ(QFirmPackage::read(buf, all.size(), seg, image), QFirmPackage::ReadOk);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(seg), 1024), all.left(1024));
    ASSERT_EQ(image.size(), all.size() + 16);
    EXPECT_EQ(image.left(5000), all.mid(1024));
    EXPECT_EQ(image.mid(5000), QByteArray(all.size() + 16 - 5000, '\0'));
}

// A package without one image byte, or without a whole segment, is refused
// before anything is read (and so before the target hears of it).
TEST(FirmPackage, ShortAndShrunkPackagesAreRefused)
{
    struct Case {
        const char *what;
        int actual;     // bytes the device holds
        qint64 claimed; // size the read is asked for
        QFirmPackage::Read result;
    };
    // A claimed size of 1024 or less is TooShort without any reading. When the claim exceeds the
    // content, a device shorter than the segment gives SegmentError and a shortfall inside the
    // image gives ImageError. A claim of 2^40 bytes also ends in ImageError.
    const Case cases[] = {
        {"one image byte", 1025, 1025, QFirmPackage::ReadOk},
        {"exactly the segment", 1024, 1024, QFirmPackage::TooShort},
        {"shorter than the segment", 100, 100, QFirmPackage::TooShort},
        {"empty", 0, 0, QFirmPackage::TooShort},
        {"shrunk below the segment after it was measured", 1000, 3000, QFirmPackage::SegmentError},
        {"shrunk inside the image", 2000, 3000, QFirmPackage::ImageError},
        {"no buffer holds it", 2000, qint64(1) << 40, QFirmPackage::ImageError},
    };
    for (const Case &k : cases) {
        QBuffer buf;
        buf.setData(pattern(k.actual));
        ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
        uint8_t seg[1024] = {};
        QByteArray image;
        EXPECT_EQ(QFirmPackage::read(buf, k.claimed, seg, image), k.result) << k.what;
    }
    uint8_t seg[1024];
    QByteArray image;
    // A path that cannot be opened gives OpenError, so the unfilled seg is never read.
    EXPECT_EQ(QFirmPackage::readFile("/nonexistent/fw.v1.2.3.4.dat", 5000, seg, image), QFirmPackage::OpenError);
}
