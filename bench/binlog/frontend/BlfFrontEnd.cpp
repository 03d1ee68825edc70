// Writes BLF files through the trace front end (QUserTraceFile), binlog
// loaded from the library file given:
//
//   blf_frontend record LIB OUT FRAMES
//       FRAMES frames as a recording holds them: classic and CAN FD (64
//       bytes, every third), standard and extended identifiers, two
//       channels, one millisecond apart (so each frame is known by its
//       time); the file is closed.
//   blf_frontend fdlengths LIB OUT
//       one CAN FD frame of each length 0..64, frame n of length n, data
//       byte k of it (n * 5 + k) & 0xFF, bit-rate switch on odd lengths:
//       fd_lengths_check.py tells which lengths a reader gets back whole.
//
// Exit status 0 when every frame was taken and the file closed.

#include "core/QUserCanMsg.h"
#include "traffic/QUserBlfFile.h"
#include "traffic/QUserTraceFile.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

QUserCanMsg recordedFrame(int n)
{
    QUserCanMsg m;
    const bool fd = n % 3 == 2;
    const bool ext = n % 5 == 1;
    m.idText = QString::asprintf("%08X", ext ? 0x18DA0000 + (n % 0x10000) : 0x100 + n % 0x700);
    m.extended = ext ? 1 : 0;
    m.protocol = fd ? 2 : 0;
    m.lenText = fd ? QStringLiteral("64") : QStringLiteral("8");
    m.dataText.clear(); // a new message holds default data
    for (int k = 0; k < (fd ? 64 : 8); ++k)
        m.dataText += QString::asprintf("%02X ", (n * 7 + k) & 0xFF);
    m.channel = uint8_t(n % 2);
    m.hostTime = 1700000000000 + n;
    return m;
}

QUserCanMsg lengthFrame(int n)
{
    QUserCanMsg m;
    m.idText = QString::asprintf("%03X", 0x200 + n);
    m.protocol = n % 2 ? 2 : 1;
    m.lenText = QString::number(n);
    m.dataText.clear();
    for (int k = 0; k < n; ++k)
        m.dataText += QString::asprintf("%02X ", (n * 5 + k) & 0xFF);
    m.hostTime = 1700000000000 + n;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s record LIB OUT FRAMES | fdlengths LIB OUT\n", argv[0]);
        return 1;
    }
    const QString what = QString::fromLocal8Bit(argv[1]);
    QUserBlfFile::setLibraryName(QString::fromLocal8Bit(argv[2]));
    QUserTraceFile file;
    if (!file.fileCreate(QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "%s: not created\n", argv[3]);
        return 2;
    }
    bool ok = true;
    if (what == QLatin1String("record") && argc >= 5) {
        const int frames = std::atoi(argv[4]);
        for (int n = 0; n < frames && ok; ++n)
            ok = file.write(recordedFrame(n));
    } else if (what == QLatin1String("fdlengths")) {
        for (int n = 0; n <= 64 && ok; ++n)
            ok = file.write(lengthFrame(n));
    } else {
        std::fprintf(stderr, "unknown command\n");
        return 1;
    }
    const bool closed = file.close();
    return ok && closed ? 0 : 3;
}
