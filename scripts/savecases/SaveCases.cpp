// The program behind scripts/save_cases.sh: one step of a save case, run on
// the real classes (the advanced send list, the system settings store, the
// CANopen project) in a case folder, printing one line of what happened.
// The same source is built against any checkout of the tree, so that two
// versions are measured the same way. Steps:
//   list-seed <file> <n>     a send list of n entries written to file
//   list-exit <dir>          a run in dir: the list loaded, changed to 3
//                            entries, and saved as the program saves it at
//                            exit; prints what the load and the save said
//   list-start <dir>         the next start in dir: what the load took and
//                            said (nothing saved afterwards)
//   sys-seed <dir> [big]     sys.ini made by the store: language, the
//                            CANopen project path, msgCacheSize (big: and
//                            60 keys of 150 characters after them)
//   sys-set <dir> <key> <n>  one setter call with a value of n characters;
//                            prints the setter's result
//   sys-start <dir>          the next start: what the store said and read
//   prj-save <file> <eds>    a CANopen project naming eds saved to file;
//                            prints the result of the save
#include "canopen/QUserCANopenPrj.h"
#include "core/QUserCanMsg.h"
#include "core/QUserFileSave.h"
#include "core/QUserSendTask.h"
#include "core/QUserSysCfg.h"
#include "traffic/QUserAdvanceSend.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QStringList logged;

void keep(QtMsgType, const QMessageLogContext &, const QString &text) { logged << text; }

void out(const QString &line) { std::printf("%s\n", line.toUtf8().constData()); }

QString joined(const QStringList &l) { return l.isEmpty() ? QStringLiteral("-") : l.join(QStringLiteral(" | ")); }

bool into(const char *dir)
{
    if (::chdir(dir) != 0) {
        std::perror(dir);
        return false;
    }
    return true;
}

QUserSendTask listOf(int n)
{
    QUserSendTask t;
    t.errorMode = 1;
    for (int i = 0; i < n; ++i) {
        QUserCanMsg m(QStringLiteral("%1").arg(0x100 + i, 3, 16, QLatin1Char('0')).toUpper(), false, false,
                      QStringLiteral("8"), QStringLiteral("00 11 22 33 44 55 66 77"));
        m.rowEnable = 1;
        t.msgList.append(m);
    }
    return t;
}

const char kDev[] = "D0";

QString loggedWith(const QString &part)
{
    QStringList l;
    for (const QString &s : logged)
        if (s.contains(part))
            l << s;
    return joined(l);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(keep);
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString step = QString::fromLatin1(argv[1]);

    if (step == QLatin1String("list-seed") && argc == 4) {
        QUserAdvanceSend *s = new QUserAdvanceSend(QStringLiteral("seed"), nullptr);
        s->sendTaskSet(listOf(std::atoi(argv[3])));
        out(s->configureSave(QString::fromLocal8Bit(argv[2])) ? "seeded" : "seed failed");
        ::_exit(0); // no exit save of the seeding object
    }
    if (step == QLatin1String("list-exit")) {
        if (!into(argv[2]))
            return 2;
        QStringList said;
        {
            QUserAdvanceSend s(QString::fromLatin1(kDev), nullptr);
            const int loaded = s.sendTaskGet().msgList.size();
            said << QStringLiteral("load: %1 entries, told: %2").arg(loaded).arg(joined(QUserFileSave::takeDamaged()));
            s.sendTaskSet(listOf(3));
        } // the exit save
        said << QStringLiteral("exit save: %1").arg(joined(QUserFileSave::takeUnsaved()));
        out(said.join(QStringLiteral("; ")));
        return 0;
    }
    if (step == QLatin1String("list-start")) {
        if (!into(argv[2]))
            return 2;
        QUserAdvanceSend *s = new QUserAdvanceSend(QString::fromLatin1(kDev), nullptr);
        out(QStringLiteral("%1 entries, told: %2")
                .arg(s->sendTaskGet().msgList.size())
                .arg(joined(QUserFileSave::takeDamaged())));
        std::fflush(stdout);
        ::_exit(0); // the next start is looked at, not ended
    }
    if (step == QLatin1String("sys-seed")) {
        if (!into(argv[2]))
            return 2;
        QUserSysCfg *c = QUserSysCfg::instance();
        bool ok = c->setString(QStringLiteral("language"), QStringLiteral("EN"));
        ok = c->setString(QStringLiteral("canopenPrjFilePath"), QStringLiteral("/home/user/motor.prj")) && ok;
        ok = c->setInt(QStringLiteral("msgCacheSize"), 500) && ok;
        if (argc > 3)
            for (int i = 0; i < 60; ++i)
                ok = c->setString(QStringLiteral("zNote%1").arg(i, 2, 10, QLatin1Char('0')), QString(150, QLatin1Char('n'))) && ok;
        out(ok ? "seeded" : "seed failed");
        return 0;
    }
    if (step == QLatin1String("sys-set") && argc == 5) {
        if (!into(argv[2]))
            return 2;
        const bool ok =
            QUserSysCfg::instance()->setString(QString::fromLatin1(argv[3]), QString(std::atoi(argv[4]), QLatin1Char('v')));
        out(ok ? "true" : "false");
        std::fflush(stdout);
        return 0; // the store goes at exit, as in the program
    }
    if (step == QLatin1String("sys-start")) {
        if (!into(argv[2]))
            return 2;
        QUserSysCfg *c = QUserSysCfg::instance();
        int notes = 0;
        for (int i = 0; i < 60; ++i)
            if (!c->getString(QStringLiteral("zNote%1").arg(i, 2, 10, QLatin1Char('0'))).isEmpty())
                ++notes;
        const QString said = loggedWith(QStringLiteral("系统配置文件"));
        out(QStringLiteral("says: %1; told: %2; language=%3 prj=%4 msgCacheSize=%5 notes=%6")
                .arg(said)
                .arg(joined(QUserFileSave::takeDamaged()))
                .arg(c->getString(QStringLiteral("language")).isNull() ? QStringLiteral("(absent)")
                                                                       : c->getString(QStringLiteral("language")))
                .arg(c->getString(QStringLiteral("canopenPrjFilePath")).isNull()
                         ? QStringLiteral("(absent)")
                         : c->getString(QStringLiteral("canopenPrjFilePath")))
                .arg(c->getInt(QStringLiteral("msgCacheSize")))
                .arg(notes));
        std::fflush(stdout);
        ::_exit(0);
    }
    if (step == QLatin1String("prj-save") && argc == 4) {
        QUserCANopenPrj p;
        p.prjFilePathSet(QString::fromLocal8Bit(argv[2]));
        p.edsFilePathSet(QString::fromLocal8Bit(argv[3]));
        out(QStringLiteral("prjSave=%1").arg(p.prjSave()));
        return 0;
    }
    return 2;
}
