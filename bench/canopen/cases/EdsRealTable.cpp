// What the EDS parser and the EDS window's REAL value cell make of decimal
// texts:
//
//   eds_real_table FILE.eds
//
// loads the file with QUserEdsParser and prints, for every object whose
// type is REAL32 or REAL64, tab-separated: its index in hex, the type's
// bits, the DefaultValue text as the file writes it, the value's bits the
// parser stored (hex), and the bits the window's value cell sends for the
// same text typed into it (the cell reads typed text through
// QUserDictObj::realBitsFromText), or "refused"; then a line with the
// sections the load counted as damaged. It builds against older trees as
// well, so that a tree before a change and one after it can be held side by
// side on the same file.

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

#include "canopen/QUserEdsParser.h"

namespace {

// Object index -> DefaultValue text, as written in the file.
QHash<uint32_t, QString> defaultTexts(const QString &path)
{
    QHash<uint32_t, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    bool inObject = false;
    uint32_t index = 0;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            bool ok = false;
            index = line.mid(1, line.size() - 2).toUInt(&ok, 16);
            inObject = ok;
        } else if (inObject && line.startsWith(QLatin1String("DefaultValue="))) {
            out.insert(index, line.mid(13));
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc != 2) {
        std::fprintf(stderr, "usage: eds_real_table FILE.eds\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QUserEdsParser p;
    p.loadFile(path);
    const QHash<uint32_t, QString> texts = defaultTexts(path);
    for (const QUserDictObj &o : p.dictObjList) {
        const int bits = QUserDictObj::dataTypeRealBits(o.DataType);
        if (bits == 0)
            continue;
        const QString text = texts.value(o.index);
        const uint64_t stored = bits == 32 ? uint64_t(uint32_t(o.DefaultValue)) : uint64_t(o.DefaultValue);
        int64_t typed = 0;
        const bool cell = QUserDictObj::realBitsFromText(o.DataType, text, typed);
        const uint64_t cellBits = bits == 32 ? uint64_t(uint32_t(typed)) : uint64_t(typed);
        std::printf("%04X\tREAL%d\t%s\t%0*llX\t%s\n", unsigned(o.index), bits, text.toUtf8().constData(), bits / 4,
                    (unsigned long long)stored,
                    cell ? QString::number(qulonglong(cellBits), 16).rightJustified(bits / 4, QLatin1Char('0')).toUpper().toUtf8().constData()
                         : "refused");
    }
    std::printf("damaged sections\t%d\n", p.loadReport.damaged);
    return 0;
}
