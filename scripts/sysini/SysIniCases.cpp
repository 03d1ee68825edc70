// The program behind scripts/sysini_cases.sh: one step of a sys.ini case on
// the real settings store of one checkout, printing what happened. Steps:
//   seed       sys.ini made by the store: Company, language=EN,
//              canopenPrjFilePath, msgCacheSize=500
//   start-set  a start (the keys it read and what it told), then styleColor
//              set (the setter's result); FREE_AFTER_START=<file> removes
//              that file between the two
//   start      a start: its log line, what it told, the keys
//   two        A starts; B sets language=EN and ends; A sets styleColor
#include "core/QUserFileSave.h"
#include "core/QUserSysCfg.h"
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>
namespace {
QStringList logged;
void keep(QtMsgType, const QMessageLogContext &, const QString &t) { logged << t; }
void out(const QString &s) { std::printf("%s\n", s.toUtf8().constData()); }
QString keys(QUserSysCfg &c) {
    QStringList l;
    for (const char *k : {"Company", "language", "canopenPrjFilePath", "msgCacheSize", "styleColor"})
        if (!c.getString(k).isNull()) l << QString("%1=%2").arg(k, c.getString(k));
    return QString("%1 keys {%2}").arg(l.size()).arg(l.join(", "));
}
}
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(keep);
    const QString step = argv[1];
    if (step == "seed") {
        QUserSysCfg c;
        bool ok = c.setString("language", "EN") && c.setString("canopenPrjFilePath", "/home/user/motor.prj") && c.setInt("msgCacheSize", 500);
        out(ok ? "seeded" : "seed failed");
    } else if (step == "start-set") {
        QUserSysCfg c;
        out("start read: " + keys(c) + "; told: " + QUserFileSave::takeDamaged().join(" | "));
        // The temporary folder recovers after the start (space freed).
        if (!qgetenv("FREE_AFTER_START").isEmpty()) QFile::remove(QString::fromLocal8Bit(qgetenv("FREE_AFTER_START")));
        out(QString("setter styleColor: %1").arg(c.setString("styleColor", "rgb(33,115,70)") ? "true" : "false"));
    } else if (step == "start") {
        QUserSysCfg c;
        out("log: " + logged.filter("系统配置文件").join(" | ") + "; told: " + QUserFileSave::takeDamaged().join(" | ") + "; " + keys(c));
    } else if (step == "two") {
        QUserSysCfg a;
        {
            QUserSysCfg b;
            out(QString("B sets language=EN: %1").arg(b.setString("language", "EN") ? "true" : "false"));
        }
        out(QString("A sets styleColor: %1").arg(a.setString("styleColor", "rgb(33,115,70)") ? "true" : "false"));
    }
    return 0;
}
