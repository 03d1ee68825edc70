// Every object and sub-object the EDS parser reads from a file, for holding
// beside another reader's view of the same file:
//
//   eds_value_dump NODE FILE.eds
//
// prints one tab-separated line per record, in dictionary order: the index
// and sub-index in hex ("-" for an object's own line), ObjectType, DataType,
// and the DefaultValue, LowLimit and HighLimit for node NODE as signed
// decimals; then a line "damaged sections" with the count of the last load.
// It builds against older trees as well (it uses only what the parser has
// long had), so that a tree before a change and one after it can be held
// side by side on the same files.

#include <QCoreApplication>

#include <cstdio>

#include "canopen/QUserEdsParser.h"

namespace {

void row(const QUserDictObj &o, bool root, int node)
{
    std::printf("%04X\t%s\t%u\t%u\t%lld\t%lld\t%lld\t%s\n", unsigned(o.index),
                root ? "-" : QString::number(o.subIndex, 16).toUpper().toUtf8().constData(), unsigned(o.ObjectType),
                unsigned(o.DataType), (long long)o.defaultValueFor(node), (long long)o.lowLimitFor(node),
                (long long)o.highLimitFor(node), o.ParameterName.toUtf8().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc != 3) {
        std::fprintf(stderr, "usage: eds_value_dump NODE FILE.eds\n");
        return 2;
    }
    const int node = QString::fromLocal8Bit(argv[1]).toInt();
    QUserEdsParser p;
    const bool loaded = p.loadFile(QString::fromLocal8Bit(argv[2]));
    for (const QUserDictObj &o : p.dictObjList) {
        row(o, true, node);
        for (const QUserDictObj &c : o.childList)
            row(c, false, node);
    }
    std::printf("loaded\t%d\n", loaded ? 1 : 0);
    std::printf("damaged sections\t%d\n", p.loadReport.damaged);
    return 0;
}
