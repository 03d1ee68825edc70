// What kemsig and the DBC analysis window make of DBC files, one line each:
//
//   dbc_case_table FILE.dbc...
//
// prints, tab-separated: the file; what kemsig read, through its C interface
// (the libkemsig.so next to the program, as the window binds it), in the
// form Name(id){comment}[Signal'unit*factor+offset#values{comment},...]
// (unit, factor when not 1, offset when not 0, value count and comments
// only when present; a multiplexed signal's page as ~m3, a switch ~M; line
// breaks in comments as \n); the load report as lines/read/damaged/cut/
// first damaged line; and what the analysis window said when the file was
// loaded through it as a user loads it: each box after the progress
// dialog as "title: text", or the tip it showed when there was none. The
// program builds against older trees as well (the report's last field is
// read by position), so that a tree before a change and one after it can
// be held side by side on the same files (bench/dbc/dbc_cases.py does).

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "dbc/QKemsigLib.h"
#include "dbc/QUserMainWindowDBC.h"
#include "tests/support/QUserPromptScript.h"

namespace {

std::string escaped(const char *s)
{
    std::string out;
    for (; *s; ++s) {
        if (*s == '\n')
            out += "\\n";
        else if (*s != '\r')
            out += *s;
    }
    return out;
}

std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string summary(QKemsigLib &lib, DbcDatabase *db)
{
    std::unique_ptr<DbcMessage> m(new DbcMessage);
    std::string out;
    const uint32_t n = lib.getMessageCount(db);
    for (uint32_t i = 0; i < n; ++i) {
        std::memset(m.get(), 0, sizeof *m);
        lib.getMessageByIndex(db, i, m.get());
        out += (i ? " " : "") + std::string(m->strName) + "(" + std::to_string(m->nID & 0x1FFFFFFF) + ")";
        if (m->strComment[0])
            out += "{" + escaped(m->strComment) + "}";
        out += "[";
        for (uint32_t s = 0; s < m->nSignalCount && s < KDBC_MAX_SIGNALS; ++s) {
            const DbcSignal &sg = m->sSignals[s];
            out += (s ? "," : "") + std::string(sg.strName);
            if (sg.multiplexerType == KDBC_MUX_MULTIPLEXED)
                out += "~m" + std::to_string(uint32_t(sg.multiplexerValue));
            else if (sg.multiplexerType == KDBC_MUX_SWITCH)
                out += "~M";
            if (sg.unit[0])
                out += "'" + std::string(sg.unit);
            if (sg.nFactor != 1)
                out += "*" + number(sg.nFactor);
            if (sg.nOffset != 0)
                out += "+" + number(sg.nOffset);
            if (const uint32_t v = lib.getValDescPairCount(db, m->nID, sg.strName))
                out += "#" + std::to_string(v);
            if (sg.strComment[0])
                out += "{" + escaped(sg.strComment) + "}";
        }
        out += "]";
    }
    return out;
}

// lines/read/damaged/cut/first, then "enc" and the encoding, and in trees
// that count them "bad" and the bytes the encoding could not decode with
// the line of the first; the report's fields taken by position (older
// trees have eight).
std::string report(QKemsigLib &lib, DbcDatabase *db)
{
    if (!lib.getLoadReport)
        return "-";
    DbcLoadReport r;
    std::memset(&r, 0, sizeof r);
    if (!lib.getLoadReport(db, &r))
        return "-";
    constexpr size_t fields = sizeof r / sizeof(uint32_t);
    static_assert(fields >= 8, "eight fields at least");
    uint32_t f[fields];
    std::memcpy(f, &r, sizeof f);
    std::string out = std::to_string(f[0]) + "/" + std::to_string(f[1]) + "/" + std::to_string(f[2]) + "/"
        + std::to_string(f[7]) + "/" + std::to_string(f[3]) + " enc " + std::to_string(f[6]);
    if (fields >= 10 && f[8])
        out += " bad " + std::to_string(f[8]) + "@" + std::to_string(f[9]);
    return out;
}

QString oneLine(QString s)
{
    return s.replace(QLatin1Char('\n'), QLatin1String(" / ")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// Loads through the window as a user does and gives what it said.
QString windowSaid(const QString &path)
{
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    QUserPromptScript prompts;
    // The progress dialog: its loop runs until the job has ended.
    prompts.answerExec([&w](QDialog *) {
        QElapsedTimer t;
        t.start();
        while (w->isLoadJobRunning() && t.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return 0;
    });
    for (int i = 0; i < 4; ++i)
        prompts.answerExec(1);
    w->dbcFileLoad(path);
    QStringList said;
    const QList<QUserPromptScript::Record> &records = prompts.records();
    for (int i = 1; i < records.size(); ++i)
        said << records[i].title + QStringLiteral(": ") + oneLine(records[i].text);
    if (said.isEmpty()) {
        QLabel *tip = w->messageBox().tipLabelWidget();
        said << QStringLiteral("(tip) ") + (tip ? tip->text() : QString());
    }
    w.reset();
    QCoreApplication::processEvents();
    return said.join(QStringLiteral(" | "));
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window's log lines stay out of the table.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QKemsigLib lib;
    if (!lib.isLoaded() || !lib.init) {
        std::fprintf(stderr, "kemsig not loaded: %s\n", lib.errorString().toLocal8Bit().constData());
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        DbcDatabase *db = lib.init();
        std::string read, counted;
        if (lib.loadFile(db, argv[i]) == 1) {
            read = summary(lib, db);
            counted = report(lib, db);
        } else {
            read = "(not loaded)";
            counted = "-";
        }
        lib.release(db);
        const QString said = windowSaid(path);
        std::printf("%s\t%s\t%s\t%s\n", argv[i], read.c_str(), counted.c_str(), said.toUtf8().constData());
        std::fflush(stdout);
    }
    return 0;
}
