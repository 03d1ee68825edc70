// The reading of a DBC file, the user's to see and change: both DBC
// windows show it and read the file again in any reading at any time; a
// load in doubt offers the other readings, led by the rule's unless one
// only mends it; a reading taken that reads otherwise than the rule says
// so and is undone from the window; the user's word holds for the file as
// it was, across a restart, and the settings keep no stale or endless keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextCodec>

#include "tests/dbc/DbcWindowSupport.h"
#include "tests/dbc/SendSupport.h"
#include "core/QUserSysCfgNames.h"
#include "dbc/DbcEncodingChoice.h"
#include "dbc/DbcEncodingStatus.h"
#include "dbc/DbcPrjFile.h"
#include "dbc/QUserMainWindowDBCSend.h"
#include "widgets/uiDlgBasic.h"

using namespace dbcwin;

namespace {

// Sixteen value texts "1前" … "16前" and no other Chinese, in code page
// 936. "前" is C7 B0, "ǰ" in UTF-8, so kemsig's rule may read the file
// either way, and tells the doubt.
QByteArray channelDbc()
{
    QString text = QStringLiteral("VERSION \"\"\n\nBU_: ECU\n\nBO_ 100 Relay: 8 ECU\n"
                                  " SG_ Ch : 0|8@1+ (1,0) [0|255] \"\" ECU\n\nVAL_ 100 Ch");
    for (int i = 0; i < 16; ++i)
        text += QStringLiteral(" %1 \"%2").arg(i).arg(i + 1) + QString::fromUtf8("前\"");
    text += QStringLiteral(" ;\n");
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}
const QByteArray kChannelDbc = channelDbc();

QString channelTexts(const QString &sign)
{
    QStringList out;
    for (int i = 0; i < 16; ++i)
        out << QString::number(i + 1) + sign;
    return out.join(QLatin1Char('|'));
}
const QString kGbkTexts = channelTexts(QString::fromUtf8("前"));
const QString kUtf8Texts = channelTexts(QString::fromUtf8("ǰ"));

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The value texts of the first signal of the first message, joined by "|".
QString valueTexts(const QVector<QUserDbcMsg> &msgs)
{
    if (msgs.isEmpty() || msgs.first().vSignals.isEmpty())
        return QString();
    return QStringList(msgs.first().vSignals.first().valDesPair.values()).join(QLatin1Char('|'));
}

// What kemsig's own rule makes of a file: its report.
DbcLoadReport ruleReport(const QString &path)
{
    DbcLoadReport r;
    std::memset(&r, 0, sizeof r);
    QKemsigLib lib;
    DbcDatabase *db = lib.init ? lib.init() : nullptr;
    if (!db)
        return r;
    const QByteArray bytes = QFile::encodeName(path);
    if (lib.loadFile(db, bytes.constData()))
        lib.getLoadReportSized(db, &r, sizeof r);
    lib.release(db);
    return r;
}

// One box of choices, answered with the button whose text is `button` (0,
// the box closed, where none has it); the buttons' and the box's texts are
// noted.
std::function<int(QDialog *)> pick(const QString &button, QStringList *buttons = nullptr, QString *text = nullptr)
{
    return [button, buttons, text](QDialog *d) {
        QStringList texts;
        const QWidget *body = d->findChild<uiDlgBasic *>();
        for (QPushButton *b : (body ? body : d)->findChildren<QPushButton *>())
            if (!b->text().isEmpty())
                texts << b->text();
        if (buttons)
            *buttons = texts;
        if (text)
            *text = QUserPromptScript::labelTexts(d);
        return texts.indexOf(button) + 1;
    };
}

QString u8(const char *s) { return QString::fromUtf8(s); }

// A UTF-8 file of German texts ("°C", "über") whose last comment line is
// `last` as it stands: "Žárovka" in UTF-8 (reads right), or "Pédale" saved
// as code page 1252 (a byte UTF-8 cannot decode).
QByteArray europeDbc(const QByteArray &last)
{
    return QByteArray("VERSION \"\"\n\nBU_: ECU\n\nBO_ 100 Pedal: 8 ECU\n"
                      " SG_ Temp : 0|8@1+ (1,0) [0|255] \"") + u8("°C").toUtf8()
           + "\" ECU\n SG_ Pos : 8|8@1+ (1,0) [0|255] \"\" ECU\n\nCM_ SG_ 100 Temp \""
           + u8("Temperatur über Sensor").toUtf8() + "\";\nCM_ SG_ 100 Pos \"" + last + "\";\n";
}
const QByteArray kEuropeRight = europeDbc(u8("Žárovka").toUtf8());
const QByteArray kEuropeCp1252 = europeDbc(QByteArray("P\xE9" "dale"));

// A UTF-8 file with Chinese of three bytes a character: no doubt.
const QByteArray kUtf8Chinese = europeDbc(u8("发动机转速").toUtf8());

// A GBK file whose one Chinese text is a lone hanzi ("拾"): read right by
// the rule, though UTF-8 reads its bytes too ("ʰ").
QByteArray oneHanziDbc()
{
    return QTextCodec::codecForName("GBK")->fromUnicode(
        u8("VERSION \"\"\n\nBU_: ECU\n\nBO_ 100 Relay: 8 ECU\n SG_ Ch : 0|8@1+ (1,0) [0|255] \"\" ECU\n\n"
           "CM_ SG_ 100 Ch \"拾\";\n"));
}

// Every text of a load, joined.
QString allTexts(const QVector<QUserDbcMsg> &msgs) { return DbcReadingSurvey::texts(msgs).join(QLatin1Char('|')); }

// The keys of the encoding choices in the settings file as it is on disk.
QStringList keysOnDisk()
{
    QStringList out;
    for (const QByteArray &line : readBytes(QStringLiteral("setting/sys.ini")).split('\n'))
        if (line.startsWith("dbcEncoding_"))
            out << QString::fromUtf8(line);
    return out;
}

class WindowEncodingChoice : public DbcWindowTest
{
protected:
    void SetUp() override
    {
        // The store, process-wide, reads the settings of this test's folder
        // (and of the program's folder again after it).
        programFolder = QFileInfo(QFileInfo(QUserSysCfg::instance()->filePath()).absolutePath()).absolutePath();
        QUserSysCfg::instance()->reload();
        DbcWindowTest::SetUp();
        path = QDir::current().absoluteFilePath(QStringLiteral("relay.dbc"));
        ASSERT_TRUE(writeBytes(path, kChannelDbc));
        const DbcLoadReport r = ruleReport(path);
        // The fixture is a file in doubt; kemsig's rule may read it either way.
        ASSERT_NE(r.nEncodingDoubtLine, 0u) << "the fixture is no longer in doubt";
        ruleIsGbk = r.nEncoding == KDBC_ENCODING_GBK;
    }
    void TearDown() override
    {
        DbcWindowTest::TearDown();
        const QString mine = QDir::currentPath();
        if (QDir::setCurrent(programFolder)) {
            QUserSysCfg::instance()->reload();
            QDir::setCurrent(mine);
        }
    }
    QString ruleTexts() const { return ruleIsGbk ? kGbkTexts : kUtf8Texts; }
    QString otherTexts() const { return ruleIsGbk ? kUtf8Texts : kGbkTexts; }
    
    QString path;
    QString programFolder;
    bool ruleIsGbk = false;

    // A file of these bytes in the test's folder.
    QString fileOf(const char *name, const QByteArray &bytes)
    {
        const QString p = QDir::current().absoluteFilePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeBytes(p, bytes));
        return p;
    }
    QString keepRule() const
    {
        return u8("保持自动识别(%1)").arg(ruleIsGbk ? QStringLiteral("GBK") : QStringLiteral("UTF-8"));
    }
};

} // namespace

// The healthy beside the damaged, through the window: which files are
// asked about, what the offer leads with, and what the status bar shows.
// A file that reads right with no doubt is never asked about; one kemsig
// tells a doubt or bad bytes for is, led by the rule's reading (it reads
// "Žárovka", "拾" and every text of pedale right, its "Pédale" line as code
// page 1252, and a doubt is the user's to weigh; no whole reading reads
// "Pédale" without misreading "°C" and "über").
// History: the last version's kemsig read pedale's "Pédale" as "P\uFFFDdale"
// (bad bytes, the same three files asked about); the window led with the
// other of UTF-8 and GBK ("按GBK读取" for europe and pedale, "按UTF-8读取"
// for hanzi: each a misread, kept with no box) and showed no reading; the
// one before it showed the note alone, with no offer and no reading.
TEST_F(WindowEncodingChoice, FloorWhichFilesAskAndWhatLeads)
{
    const struct {
        const char *name;
        QByteArray bytes;
        bool asked;
        const char *lead;   // the first button of the offer
        const char *status; // the status bar's text
    } cases[] = {
        {"small.dbc", QTextCodec::codecForName("GBK")->fromUnicode(smallDbc()), false, "", "编码:GBK(自动识别)"},
        {"utf8cn.dbc", kUtf8Chinese, false, "", "编码:UTF-8(自动识别)"},
        {"europe.dbc", kEuropeRight, true, "保持自动识别(UTF-8)", "编码:UTF-8(自动识别,存疑)"},
        {"hanzi.dbc", oneHanziDbc(), true, "保持自动识别(GBK)", "编码:GBK(自动识别,存疑)"},
        {"pedale.dbc", kEuropeCp1252, true, "保持自动识别(UTF-8)", "编码:UTF-8(自动识别,存疑)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = fileOf(c.name, c.bytes);
        std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
        QUserPromptScript prompts;
        QStringList buttons;
        answerLoadRun(prompts, w.get());
        if (c.asked)
            prompts.answerExec(pick(QString(), &buttons)); // closed: nothing kept
        ASSERT_EQ(w->dbcFileLoad(p), 1);
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_EQ(boxes(prompts).size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(buttons.value(0).toStdString(), c.lead) << buttons.join(",").toStdString();
        }
        EXPECT_EQ(w->encodingStatusButton()->text().toStdString(), c.status);
        EXPECT_EQ(DbcEncodingChoice::stored(p).encoding, DbcEncodingChoice::kAuto);
        EXPECT_FALSE(DbcEncodingChoice::stored(p).kept);
    }
}

// The offer for a UTF-8 file with one line in code page 1252 leads with
// the rule's reading, which reads that line as code page 1252 and every
// text right, and names what each other reading reads otherwise (UTF-8
// alone cannot decode "Pédale", GBK and CP1252 misread the rest);
// taking GBK anyway is said to read texts otherwise than the rule, stays
// in the status bar and is undone from it: the key goes.
TEST_F(WindowEncodingChoice, TheOfferLeadsWithTheRuleAndATakenMisreadIsToldAndUndone)
{
    const QString p = fileOf("pedale.dbc", kEuropeCp1252);
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    QUserPromptScript prompts;
    QStringList buttons, warnButtons;
    QString offer, warning;
    answerLoadRun(prompts, w.get());
    prompts.answerExec(pick(u8("按GBK读取"), &buttons, &offer));
    answerLoadRun(prompts, w.get()); // read as GBK, compared with the rule
    prompts.answerExec(pick(u8("保持GBK"), &warnButtons, &warning));
    ASSERT_EQ(w->dbcFileLoad(p), 1);
    EXPECT_EQ(prompts.unanswered(), 0);
    EXPECT_EQ(buttons.join(",").toStdString(),
              QStringList({u8("保持自动识别(UTF-8)"), u8("按UTF-8读取"), u8("按GBK读取"), u8("按CP1252读取")}).join(",").toStdString());
    EXPECT_TRUE(offer.contains(u8("按GBK读取:3处不同,如“掳C”(现为“°C”)"))) << offer.toStdString();
    EXPECT_TRUE(offer.contains(u8("按CP1252读取:2处不同"))) << offer.toStdString();
    EXPECT_TRUE(offer.contains(u8("按UTF-8读取:1处不同,如“P\uFFFDdale”(现为“Pédale”)"))) << offer.toStdString();
    // The note names the line in doubt, the "Pédale" line GBK reads too.
    EXPECT_TRUE(offer.contains(u8("已按UTF-8读取,第10行的文字按另一种编码也可读"))) << offer.toStdString();
    EXPECT_TRUE(warning.contains(u8("可能读错"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(u8("P閐ale")) || warning.contains(u8("掳C"))) << warning.toStdString();
    EXPECT_EQ(warnButtons.join(",").toStdString(), QStringList({u8("保持GBK"), u8("改回自动识别")}).join(",").toStdString());
    EXPECT_TRUE(allTexts(w->dbcMessages()).contains(u8("P閐ale")));
    // GBK taken for texts the rule reads as UTF-8: the library tells the
    // doubt of the chosen reading, and the status bar keeps showing it.
    EXPECT_EQ(w->encodingStatusButton()->text().toStdString(), "编码:GBK(您选择的,存疑)");
    EXPECT_TRUE(w->encodingStatusButton()->readingAction(KDBC_ENCODING_GBK)->isChecked());
    EXPECT_EQ(DbcEncodingChoice::stored(p).encoding, KDBC_ENCODING_GBK);

    // Back from the status bar: the rule's reading, the key gone from the
    // file, no "=AUTO" left behind.
    QUserPromptScript back;
    answerLoadRun(back, w.get());
    back.answerExec(pick(QString())); // the rule's doubt asked again: closed
    w->encodingStatusButton()->readingAction(DbcEncodingChoice::kAuto)->trigger();
    EXPECT_EQ(back.unanswered(), 0);
    EXPECT_TRUE(allTexts(w->dbcMessages()).contains(u8("über")));
    EXPECT_TRUE(allTexts(w->dbcMessages()).contains(u8("Pédale")));
    EXPECT_EQ(w->encodingStatusButton()->text().toStdString(), "编码:UTF-8(自动识别,存疑)");
    EXPECT_TRUE(QUserSysCfg::instance()->getString(DbcEncodingChoice::key(p)).isNull());
    EXPECT_TRUE(keysOnDisk().isEmpty()) << keysOnDisk().join(",").toStdString();
}

// Every reading is offered at any time, on a file that reads right too,
// in both windows: CP1252 among them. A reading picked that reads the
// texts as the rule does says nothing more.
TEST_F(WindowEncodingChoice, EveryReadingAtAnyTimeInBothWindows)
{
    const QString p = fileOf("utf8cn.dbc", kUtf8Chinese);
    {
        std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
        EXPECT_FALSE(w->encodingStatusButton()->isEnabled()) << "no file: nothing to read again";
        ASSERT_EQ(loadDbc(w.get(), p), 1);
        DbcEncodingStatus *status = w->encodingStatusButton();
        ASSERT_TRUE(status->isEnabled());
        QStringList menu;
        for (QAction *a : status->readingMenu()->actions())
            menu << a->text();
        EXPECT_EQ(menu, QStringList({u8("按自动识别重新读取"), u8("按UTF-8重新读取"), u8("按GBK重新读取"),
                                     u8("按CP1252重新读取")}));
        EXPECT_TRUE(status->readingAction(DbcEncodingChoice::kAuto)->isChecked());

        QUserPromptScript prompts;
        QString warning;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(pick(u8("保持CP1252"), nullptr, &warning));
        status->readingAction(KDBC_ENCODING_CP1252)->trigger();
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_TRUE(allTexts(w->dbcMessages()).contains(u8("Ã¼ber")));
        EXPECT_TRUE(warning.contains(u8("可能读错")) && warning.contains(u8("Â°C"))) << warning.toStdString();
        EXPECT_EQ(status->text().toStdString(), "编码:CP1252(您选择的,存疑)");

        // UTF-8 reads it as the rule does: nothing to warn of.
        QUserPromptScript same;
        answerLoadRun(same, w.get());
        status->readingAction(KDBC_ENCODING_UTF8)->trigger();
        EXPECT_EQ(same.unanswered(), 0);
        EXPECT_TRUE(boxes(same).isEmpty());
        EXPECT_EQ(DbcEncodingChoice::stored(p).encoding, KDBC_ENCODING_UTF8);
        EXPECT_TRUE(allTexts(w->dbcMessages()).contains(u8("发动机转速")));
    }
    // The send window shows the same choice, and offers the same readings.
    QUserMainWindowDBCSend::setLibFileName("kemsig.dll");
    QUserMainWindowDBCSend w;
    ASSERT_EQ(sendtest::loadDbc(w, p), 0);
    DbcEncodingStatus *status = w.encodingStatusButton();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), "编码:UTF-8(您选择的)");
    QUserPromptScript prompts;
    QString warning;
    prompts.answerExec(sendtest::waitForLoad());
    prompts.answerExec(pick(u8("改回自动识别"), nullptr, &warning));
    prompts.answerExec(sendtest::waitForLoad());
    status->readingAction(KDBC_ENCODING_GBK)->trigger();
    EXPECT_EQ(prompts.unanswered(), 0);
    EXPECT_TRUE(warning.contains(u8("可能读错")) && warning.contains(u8("掳C"))) << warning.toStdString();
    EXPECT_EQ(status->text().toStdString(), "编码:UTF-8(自动识别)");
    EXPECT_TRUE(allTexts(w.fileMessages()).contains(u8("发动机转速")));
    EXPECT_TRUE(QUserSysCfg::instance()->getString(DbcEncodingChoice::key(p)).isNull());
}

// A project load shows the reading of the file it loads, and offers it.
TEST_F(WindowEncodingChoice, AProjectLoadShowsAndOffersTheReading)
{
    const QString p = fileOf("pedale.dbc", kEuropeCp1252);
    DbcPrjFile prj;
    const QString prjPath = QDir::current().absoluteFilePath("pedale.prj");
    prj.setPrjFilePath(prjPath);
    prj.setDbcFilePath(p);
    ASSERT_EQ(prj.save(), 0);
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    QUserPromptScript prompts;
    QStringList buttons;
    prompts.answerFile(prjPath);
    answerLoadRun(prompts, w.get());
    prompts.answerExec(pick(QString(), &buttons));
    w->slotDbcPrjLoad();
    EXPECT_EQ(prompts.unanswered(), 0);
    EXPECT_EQ(buttons.value(0), u8("保持自动识别(UTF-8)"));
    EXPECT_EQ(w->encodingStatusButton()->text().toStdString(), "编码:UTF-8(自动识别,存疑)");

    QUserMainWindowDBCSend::setLibFileName("kemsig.dll");
    QUserMainWindowDBCSend s;
    QUserPromptScript sp;
    sp.answerFile(prjPath);
    sp.answerExec(sendtest::waitForLoad());
    sp.answerExec(pick(QString()));
    s.slotDbcPrjLoad();
    EXPECT_EQ(sp.unanswered(), 0);
    EXPECT_EQ(s.encodingStatusButton()->text().toStdString(), "编码:UTF-8(自动识别,存疑)");
}

// "Keep" is remembered for the file while it is unchanged: the question is
// not asked at the next load, nor after a restart; once the file changes
// it is asked again.
TEST_F(WindowEncodingChoice, KeepIsRememberedWhileTheFileIsUnchanged)
{
    {
        std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(pick(keepRule()));
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_EQ(valueTexts(w->dbcMessages()), ruleTexts());
        EXPECT_TRUE(DbcEncodingChoice::stored(path).kept);
        EXPECT_NE(w->encodingStatusButton()->text().indexOf(u8("已确认保持")), -1)
            << w->encodingStatusButton()->text().toStdString();
        QUserPromptScript again;
        answerLoadRun(again, w.get());
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_TRUE(boxes(again).isEmpty()) << "keep is not asked again";
        EXPECT_EQ(again.unanswered(), 0);
    }
    QUserSysCfg::instance()->reload();
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    {
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_TRUE(boxes(prompts).isEmpty()) << "nor after a restart";
        EXPECT_NE(w->encodingStatusButton()->text().indexOf(u8("已确认保持")), -1)
            << w->encodingStatusButton()->text().toStdString();
    }
    // Saved again with one more value, same doubt: asked again.
    QByteArray changed = kChannelDbc;
    changed.replace("Relay", "Relax");
    ASSERT_TRUE(writeBytes(path, changed));
    QUserPromptScript prompts;
    QString text;
    answerLoadRun(prompts, w.get());
    prompts.answerExec(pick(QString(), nullptr, &text));
    ASSERT_EQ(w->dbcFileLoad(path), 1);
    EXPECT_EQ(prompts.unanswered(), 0);
    EXPECT_TRUE(text.contains(u8("已改动"))) << text.toStdString();
    EXPECT_FALSE(DbcEncodingChoice::stored(path).kept);
    EXPECT_TRUE(QUserSysCfg::instance()->getString(DbcEncodingChoice::key(path)).isNull());
}

// A choice holds for the file as it was: the same path saved later with
// the same size and other bytes is read by the rule again, told, and the
// choice offered again; the stale key goes.
TEST_F(WindowEncodingChoice, AChoiceHoldsOnlyForTheFileAsItWas)
{
    const QString other = ruleIsGbk ? QStringLiteral("UTF-8") : QStringLiteral("GBK");
    {
        std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(pick(u8("按%1读取").arg(other)));
        answerLoadRun(prompts, w.get());
        prompts.answerExec(pick(u8("保持%1").arg(other)));
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_EQ(valueTexts(w->dbcMessages()), otherTexts());
    }
    const QString stored = QUserSysCfg::instance()->getString(DbcEncodingChoice::key(path));
    EXPECT_TRUE(stored.contains(QString::number(kChannelDbc.size()))) << stored.toStdString();

    QByteArray sameSize = kChannelDbc;
    sameSize.replace("Relay", "Relax");
    ASSERT_EQ(sameSize.size(), kChannelDbc.size());
    ASSERT_TRUE(writeBytes(path, sameSize));
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    QUserPromptScript prompts;
    QStringList buttons;
    QString text;
    answerLoadRun(prompts, w.get());
    prompts.answerExec(pick(QString(), &buttons, &text));
    ASSERT_EQ(w->dbcFileLoad(path), 1);
    EXPECT_EQ(prompts.unanswered(), 0);
    EXPECT_EQ(valueTexts(w->dbcMessages()), ruleTexts()) << "the rule reads it again";
    EXPECT_TRUE(text.contains(u8("此文件在选择编码(%1)之后已改动").arg(other))) << text.toStdString();
    EXPECT_TRUE(buttons.contains(u8("按%1读取").arg(other))) << buttons.join(",").toStdString();
    EXPECT_TRUE(QUserSysCfg::instance()->getString(DbcEncodingChoice::key(path)).isNull());
}

// A reading taken holds for that file alone, in "sys.ini" (never in the
// file), across a restart with no box; another file of the same bytes is
// offered the choice afresh.
TEST_F(WindowEncodingChoice, TheChoiceHoldsForThatFileAloneAcrossARestart)
{
    const QString other = ruleIsGbk ? QStringLiteral("UTF-8") : QStringLiteral("GBK");
    const QByteArray before = readBytes(path);
    {
        std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(pick(u8("按%1读取").arg(other)));
        answerLoadRun(prompts, w.get());
        prompts.answerExec(pick(u8("保持%1").arg(other)));
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_EQ(valueTexts(w->dbcMessages()), otherTexts());
    }
    EXPECT_EQ(readBytes(path), before) << "the choice is not written into the DBC file";
    EXPECT_EQ(DbcEncodingChoice::stored(path).encoding, ruleIsGbk ? KDBC_ENCODING_UTF8 : KDBC_ENCODING_GBK);
    EXPECT_EQ(keysOnDisk().size(), 1);
    // A write that failed names the setting as the user knows it.
    EXPECT_EQ(sysCfgKeyLabel(DbcEncodingChoice::key(path)), QString::fromUtf8("DBC文件的编码选择"));

    QUserSysCfg::instance()->reload(); // a restart
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    {
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_TRUE(boxes(prompts).isEmpty()) << "a choice made is not asked again";
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_EQ(valueTexts(w->dbcMessages()), otherTexts());
    }
    const QString twin = fileOf("relay2.dbc", kChannelDbc);
    QUserPromptScript prompts;
    answerLoadRun(prompts, w.get());
    prompts.answerExec(pick(QString()));
    ASSERT_EQ(w->dbcFileLoad(twin), 1);
    EXPECT_EQ(prompts.unanswered(), 0);
    EXPECT_EQ(boxes(prompts).size(), 1);
    EXPECT_EQ(valueTexts(w->dbcMessages()), ruleTexts());
    EXPECT_EQ(DbcEncodingChoice::stored(twin).encoding, DbcEncodingChoice::kAuto);
}

// The keys do not pile up: a write drops the keys of files that are gone
// and of values no reader takes, and keeps at most kMaxKeys.
TEST_F(WindowEncodingChoice, KeysOfGoneFilesArePrunedAndCapped)
{
    const QString gone = fileOf("gone.dbc", kChannelDbc);
    ASSERT_TRUE(DbcEncodingChoice::store(gone, KDBC_ENCODING_GBK));
    ASSERT_TRUE(QUserSysCfg::instance()->setString(QStringLiteral("dbcEncoding_0123456789abcdef"), "GBK"));
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(DbcEncodingChoice::store(path, KDBC_ENCODING_GBK));
    EXPECT_EQ(QUserSysCfg::instance()->keysWithPrefix("dbcEncoding_"), QStringList({DbcEncodingChoice::key(path)}));
    EXPECT_EQ(keysOnDisk().size(), 1) << keysOnDisk().join(",").toStdString();

    for (int i = 0; i < DbcEncodingChoice::kMaxKeys + 6; ++i) {
        const QString p = QDir::current().absoluteFilePath(QStringLiteral("f%1.dbc").arg(i));
        ASSERT_TRUE(writeBytes(p, kChannelDbc));
        ASSERT_TRUE(DbcEncodingChoice::storeKeep(p));
    }
    EXPECT_EQ(QUserSysCfg::instance()->keysWithPrefix("dbcEncoding_").size(), DbcEncodingChoice::kMaxKeys);
    EXPECT_EQ(keysOnDisk().size(), DbcEncodingChoice::kMaxKeys);
    const QString last = QDir::current().absoluteFilePath(
        QStringLiteral("f%1.dbc").arg(DbcEncodingChoice::kMaxKeys + 5));
    EXPECT_TRUE(DbcEncodingChoice::stored(last).kept) << "the word just given stays";
}

// Closing the offer keeps nothing: it is asked again at the next load.
TEST_F(WindowEncodingChoice, ClosingTheOfferKeepsNothing)
{
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    for (int i = 0; i < 2; ++i) {
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(pick(QString()));
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_EQ(boxes(prompts).size(), 1);
        EXPECT_EQ(valueTexts(w->dbcMessages()), ruleTexts());
        EXPECT_TRUE(QUserSysCfg::instance()->getString(DbcEncodingChoice::key(path)).isNull());
    }
}

// A file chosen for that is gone fails to load as any missing file, the
// choice kept for when it is back as it was; a chosen reading that tells
// trouble offers the rule back.
TEST_F(WindowEncodingChoice, AMissingFileKeepsItsChoice)
{
    ASSERT_TRUE(DbcEncodingChoice::store(path, KDBC_ENCODING_GBK));
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    ASSERT_TRUE(QFile::rename(path, path + ".away"));
    {
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(1); // the error box
        EXPECT_EQ(w->dbcFileLoad(path), 1);
        ASSERT_EQ(boxes(prompts).size(), 1);
        EXPECT_EQ(boxes(prompts).first().first, QString::fromUtf8("错误"));
        EXPECT_EQ(DbcEncodingChoice::stored(path).encoding, KDBC_ENCODING_GBK);
    }
    ASSERT_TRUE(QFile::rename(path + ".away", path));
    QUserPromptScript prompts;
    answerLoadRun(prompts, w.get());
    ASSERT_EQ(w->dbcFileLoad(path), 1);
    EXPECT_TRUE(boxes(prompts).isEmpty());
    EXPECT_EQ(valueTexts(w->dbcMessages()), kGbkTexts);
    EXPECT_EQ(w->encodingStatusButton()->text().toStdString(), "编码:GBK(您选择的)");
}

// The send window offers the same and shares the choice with the analysis
// window: the file is one file to the program.
TEST_F(WindowEncodingChoice, TheSendWindowOffersTheOtherReadingToo)
{
    const QString other = ruleIsGbk ? QStringLiteral("UTF-8") : QStringLiteral("GBK");
    QUserMainWindowDBCSend::setLibFileName("kemsig.dll");
    {
        QUserMainWindowDBCSend w;
        QUserPromptScript prompts;
        prompts.answerExec(sendtest::waitForLoad());
        prompts.answerExec(pick(u8("按%1读取").arg(other)));
        prompts.answerExec(sendtest::waitForLoad());
        prompts.answerExec(pick(u8("保持%1").arg(other)));
        ASSERT_EQ(w.dbcFileLoad(path), 0);
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_EQ(valueTexts(w.fileMessages()), otherTexts());
    }
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    QUserPromptScript prompts;
    answerLoadRun(prompts, w.get());
    ASSERT_EQ(w->dbcFileLoad(path), 1);
    EXPECT_TRUE(boxes(prompts).isEmpty());
    EXPECT_EQ(valueTexts(w->dbcMessages()), otherTexts());
}

// The reading the offer leads with: the rule's, unless it left bytes
// undecoded and another reading reads them while reading every other text
// as the rule does.
TEST(DbcEncodingChoiceLead, TheRuleUnlessAReadingOnlyMends)
{
    auto reading = [](int encoding, int differing, bool mends) {
        DbcReadingSurvey::Reading r;
        r.encoding = encoding;
        r.loaded = true;
        r.differing = differing;
        r.mendsOnly = mends;
        return r;
    };
    const struct {
        quint32 badBytes;
        quint32 doubt;
        QVector<DbcReadingSurvey::Reading> readings;
        int lead;
    } cases[] = {
        {0, 3, {reading(KDBC_ENCODING_GBK, 16, false)}, DbcEncodingChoice::kAuto},
        {1, 0, {reading(KDBC_ENCODING_GBK, 3, false), reading(KDBC_ENCODING_CP1252, 3, false)}, DbcEncodingChoice::kAuto},
        {2, 0, {reading(KDBC_ENCODING_GBK, 1, true)}, KDBC_ENCODING_GBK},
        {2, 0, {reading(KDBC_ENCODING_UTF8, 0, false), reading(KDBC_ENCODING_CP1252, 1, true)}, KDBC_ENCODING_CP1252},
        {0, 0, {reading(KDBC_ENCODING_GBK, 1, true)}, DbcEncodingChoice::kAuto},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "bad " << c.badBytes << " lead " << c.lead);
        DbcLoadReport r;
        std::memset(&r, 0, sizeof r);
        r.nEncoding = KDBC_ENCODING_UTF8;
        r.nBadBytes = c.badBytes;
        r.nEncodingDoubtLine = c.doubt;
        DbcReadingSurvey::Survey s;
        s.done = true;
        s.readings = c.readings;
        EXPECT_EQ(DbcEncodingChoice::lead(r, s), c.lead);
    }
}

// A reading mends only where every text it reads otherwise is one the
// reading in use could not decode, and it decodes every byte itself.
TEST(DbcReadingSurveyCompare, MendsOnlyWhereTheReadingInUseFailed)
{
    auto msgs = [](const QString &comment) {
        QUserDbcMsg m;
        m.strName = "M";
        QUserDbcSignal sg;
        sg.strName = "S";
        sg.strComment = comment;
        sg.unit = u8("°C");
        m.vSignals << sg;
        return QVector<QUserDbcMsg>{m};
    };
    DbcLoadReport clean;
    std::memset(&clean, 0, sizeof clean);
    const QStringList inUse = DbcReadingSurvey::texts(msgs(u8("P\uFFFDdale")));
    const DbcReadingSurvey::Reading mends = DbcReadingSurvey::compare(KDBC_ENCODING_CP1252, clean, inUse, msgs(u8("Pédale")));
    EXPECT_EQ(mends.differing, 1);
    EXPECT_TRUE(mends.mendsOnly);
    EXPECT_EQ(mends.here, u8("Pédale"));
    DbcLoadReport bad = clean;
    bad.nBadBytes = 1;
    EXPECT_FALSE(DbcReadingSurvey::compare(KDBC_ENCODING_CP1252, bad, inUse, msgs(u8("Pédale"))).mendsOnly);
    QVector<QUserDbcMsg> also = msgs(u8("Pédale"));
    also[0].vSignals[0].unit = u8("Â°C");
    const DbcReadingSurvey::Reading both = DbcReadingSurvey::compare(KDBC_ENCODING_CP1252, clean, inUse, also);
    EXPECT_EQ(both.differing, 2);
    EXPECT_FALSE(both.mendsOnly);
    EXPECT_EQ(DbcReadingSurvey::compare(KDBC_ENCODING_GBK, clean, inUse, msgs(u8("P\uFFFDdale"))).differing, 0);
}

// Values in the settings that no reader of ours takes (a hand-edited file,
// an earlier version's word) choose nothing: the rule reads the file, and
// an earlier version's bare word, held to no file state, is offered again.
TEST_F(WindowEncodingChoice, StoredValuesNoReaderTakesChooseNothing)
{
    const QString k = DbcEncodingChoice::key(path);
    for (const char *v : {"AUTO", "GBK|x|y|z|", "KEEP|1|abc|0|/x", "UTF-8|-5|0123456789012345678901234567890123456789|1|/a",
                          "\xE2\x80\x8B", "GBK"}) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(QUserSysCfg::instance()->setString(k, QString::fromUtf8(v)));
        const DbcEncodingChoice::Stored s = DbcEncodingChoice::stored(path);
        EXPECT_EQ(s.encoding, DbcEncodingChoice::kAuto);
        EXPECT_FALSE(s.kept);
        EXPECT_EQ(s.changed, QByteArray(v) == "GBK");
    }
}
