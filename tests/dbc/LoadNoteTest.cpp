// What both DBC windows say about a file after loading it: the lines that
// could not be read (how many, the first) in the log and in a box, a file
// of which nothing could be read as a failed load, extended multiplexing
// that is not read; and nothing at all for a file as tools write it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTranslator>

#include "tests/dbc/DbcWindowSupport.h"
#include "tests/dbc/SendSupport.h"
#include "dbc/DbcLoadNote.h"

namespace {

// Two damaged lines, the first on line 7; the rest of the file reads.
const char kDamaged[] = "VERSION \"\"\n"
                        "\n"
                        "BS_:\n"
                        "\n"
                        "BU_: ECU\n"
                        "BO_ 256 EngineData: 8 ECU\n"
                        " SG_ Broken : 0|16@1+ (0.25,0) [0|16383.75] rpm Vector__XXX\n"
                        " SG_ EngTemp : 23|8@0- (1,-40) [-168|87] \"degC\" Vector__XXX\n"
                        "BO_ 512 NoSender: 8\n"
                        "BO_ 768 Body: 2 ECU\n"
                        " SG_ Door : 0|1@1+ (1,0) [0|1] \"\" Vector__XXX\n";

const char kExtMux[] = "BO_ 256 Mux: 8 ECU\n"
                       " SG_ Sel M : 0|4@1+ (1,0) [0|15] \"\" X\n"
                       " SG_ Sub m1M : 4|4@1+ (1,0) [0|15] \"\" X\n"
                       " SG_ Val m2 : 8|8@1+ (1,0) [0|255] \"\" X\n"
                       "SG_MUL_VAL_ 256 Sub Sel 1-1;\n"
                       "SG_MUL_VAL_ 256 Val Sub 2-2;\n";

const char kClean[] = "VERSION \"\"\n\nNS_ :\n\tCM_\n\tSG_MUL_VAL_\n\nBS_:\n\nBU_: ECU\n\n"
                      "BO_ 256 EngineData: 8 ECU\n"
                      " SG_ EngSpeed : 0|16@1+ (0.25,0) [0|16383.75] \"rpm\" Vector__XXX\n"
                      "\n"
                      "CM_ BO_ 256 \"engine data,\n"
                      "over two lines\";\n"
                      "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n"
                      "VAL_TABLE_ OnOff 1 \"On\" 0 \"Off\" ;\n";

QByteArray junk()
{
    QByteArray b("\x89PNG\r\n\x1A\n", 8);
    for (int i = 0; i < 40; ++i)
        b += char(0x80 + (i * 37) % 127) + QByteArray(" IDAT chunk ") + char('a' + i % 26) + "\n";
    return b;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

const char kDamagedNote[] = "DBC文件有2行无法解析,已跳过(第一处:第7行)。";
const char kExtMuxNote[] = "文件含扩展多路复用(SG_MUL_VAL_),未解析:多路复用信号只按其m/M标记显示。";

// ---- the analysis window ----------------------------------------------------------------

class AnalysisLoadNote : public dbcwin::DbcWindowTest
{
protected:
    // Loads through the window; every box after the progress dialog is
    // answered with OK and returned (title, texts).
    QVector<QPair<QString, QString>> load(QUserMainWindowDBC *w, const QString &path)
    {
        QUserPromptScript prompts;
        dbcwin::answerLoadRun(prompts, w);
        prompts.answerExec(1);
        prompts.answerExec(1);
        w->dbcFileLoad(path);
        return dbcwin::boxes(prompts);
    }
    static QString tip(QUserMainWindowDBC *w)
    {
        QLabel *l = w->messageBox().tipLabelWidget();
        return l ? l->text() : QString();
    }
};

TEST_F(AnalysisLoadNote, DamagedLinesAreCountedInTheLogAndTheLoadMessage)
{
    ASSERT_TRUE(write(dbcPath("damaged.dbc"), kDamaged));
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    dbcwin::LogCapture log;
    const auto shown = load(w.get(), dbcPath("damaged.dbc"));
    ASSERT_EQ(shown.size(), 1) << "one box after the load";
    EXPECT_EQ(shown[0].first, "提示");
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8(kDamagedNote))) << shown[0].second.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("WARNING:DBC文件<%1>共2行无法解析,第一处在第7行...").arg(dbcPath("damaged.dbc"))),
              1);
    EXPECT_EQ(tip(w.get()), "DBC文件加载成功!") << "what could be read is loaded";
    ASSERT_EQ(w->dbcMessages().size(), 2) << "the message line without its sender is not listed";
    EXPECT_EQ(w->dbcMessages().at(0).vSignals.size(), 1) << "EngTemp, after the damaged line";
    EXPECT_EQ(w->windowTitle(), "DBC解析 - damaged.dbc");
}

TEST_F(AnalysisLoadNote, AFileOfWhichNothingCouldBeReadFailsToLoad)
{
    ASSERT_TRUE(dbcwin::writeDbc(dbcPath("small.dbc"), dbcwin::smallDbc()));
    ASSERT_TRUE(write(dbcPath("picture.dbc"), junk()));
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    ASSERT_TRUE(load(w.get(), dbcPath("small.dbc")).isEmpty());
    ASSERT_EQ(w->dbcMessages().size(), 3);
    dbcwin::LogCapture log;
    const auto shown = load(w.get(), dbcPath("picture.dbc"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, "错误");
    EXPECT_TRUE(shown[0].second.contains("DBC文件解析失败!!!"));
    EXPECT_TRUE(log.contains(QStringLiteral("DBC文件<%1>解析失败!!!").arg(dbcPath("picture.dbc"))));
    EXPECT_TRUE(log.contains("行无法解析,第一处在第1行..."));
    EXPECT_EQ(w->dbcMessages().size(), 3) << "the file loaded before stays";
    EXPECT_EQ(w->windowTitle(), "DBC解析 - small.dbc");
}

TEST_F(AnalysisLoadNote, ExtendedMultiplexingIsNamedAsNotRead)
{
    ASSERT_TRUE(write(dbcPath("extmux.dbc"), kExtMux));
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    dbcwin::LogCapture log;
    const auto shown = load(w.get(), dbcPath("extmux.dbc"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, "提示");
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8(kExtMuxNote))) << shown[0].second.toStdString();
    EXPECT_FALSE(shown[0].second.contains("无法解析,已跳过"));
    EXPECT_EQ(log.count("含扩展多路复用(SG_MUL_VAL_,第3行起),未解析..."), 1) << "one log line";
    ASSERT_EQ(w->dbcMessages().size(), 1);
    EXPECT_EQ(w->dbcMessages().at(0).vSignals.size(), 3);
}

TEST_F(AnalysisLoadNote, AFileAsToolsWriteItLoadsWithoutAWord)
{
    ASSERT_TRUE(write(dbcPath("clean.dbc"), kClean));
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    dbcwin::LogCapture log;
    EXPECT_TRUE(load(w.get(), dbcPath("clean.dbc")).isEmpty());
    EXPECT_FALSE(log.contains("无法解析"));
    EXPECT_FALSE(log.contains("扩展多路复用"));
    EXPECT_TRUE(log.contains(QStringLiteral("DBC文件<%1>编码:ASCII").arg(dbcPath("clean.dbc"))));
    EXPECT_EQ(w->dbcMessages().size(), 1);
}

// What the window lists and says after files of which lines were lost
// without a word before: a stray quote in a comment, CR-only line ends, a
// message line that does not parse, signals past the 256 a message holds,
// a field that is no number, a stray quote in a unit, a second message of
// one identifier, value pairs past 16; and files it now reads whole: a
// comment over several lines, a node list over several lines.
TEST_F(AnalysisLoadNote, EveryLineIsListedOrNamedInTheNote)
{
    const QByteArray sig(" SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\n");
    QByteArray manyMessages;
    for (int i = 1; i <= 50; ++i)
        manyMessages += "BO_ " + QByteArray::number(i) + " M" + QByteArray::number(i) + ": 8 ECU\n" + sig;
    QByteArray wide = "BO_ 1 Wide: 64 ECU\n";
    for (int i = 0; i < 260; ++i)
        wide += " SG_ S" + QByteArray::number(i) + " : " + QByteArray::number(i % 512) + "|1@1+ (1,0) [0|1] \"\" X\n";
    QByteArray manyValues = "BO_ 1 V: 8 ECU\n" + sig + "VAL_ 1 A";
    for (int i = 0; i < 20; ++i)
        manyValues += " " + QByteArray::number(i) + " \"v" + QByteArray::number(i) + "\"";
    manyValues += " ;\n";
    const QString cutNote = QString::fromUtf8("其中%1行超出记录上限或与前面的报文ID重复,未读入或只读入一部分:值描述只保留前16个,"
                                              "同一ID的报文只保留文件中的第一个。");
    struct Case {
        const char *label;
        QByteArray bytes;
        int messages;
        int signalsOfFirst;
        QString note; // empty: no box
        QString firstComment = QString();
    } cases[] = {
        {"a stray quote in a comment before the messages",
         "CM_ \"Released 2024, 3.5\" display\";\n" + manyMessages + "CM_ BO_ 1 \"Diagonal 7\" panel\";\n", 50, 1,
         "DBC文件有2行无法解析,已跳过(第一处:第1行)。"},
        {"CR-only line ends", "BO_ 1 A: 8 ECU\r SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\rBO_ 2 B: 8 ECU\r", 2, 1, QString()},
        {"message lines that do not parse", "BO_ 0 Zero: 8 ECU\n" + sig + "BO_ garbage\nBO_ 999 Big: 80 ECU\n" + sig, 1,
         1, "DBC文件有3行无法解析,已跳过(第一处:第3行)。"},
        {"signals past 256", wide, 1, 256, "DBC文件有4行无法解析,已跳过(第一处:第258行)。"},
        {"an identifier written in hex", "BO_ 0x100 H: 8 ECU\n" + sig + "BO_ 2 B: 8 ECU\n" + sig, 1, 1,
         "DBC文件有2行无法解析,已跳过(第一处:第1行)。"},
        {"a factor that is no number", "BO_ 1 F: 8 ECU\n SG_ A : 0|8@1+ (abc,0) [0|255] \"\" X\n" + sig, 1, 1,
         "DBC文件有1行无法解析,已跳过(第一处:第2行)。"},
        {"a stray quote in a unit", "BO_ 1 U: 8 ECU\n SG_ T : 0|8@1+ (1,0) [0|255] \"deg\"C\" X\n" + sig, 1, 1,
         "DBC文件有1行无法解析,已跳过(第一处:第2行)。"},
        {"a second message of one identifier", "BO_ 1 First: 8 ECU\n" + sig + "BO_ 1 Second: 8 ECU\n" + sig + sig, 1, 1,
         "DBC文件有3行无法解析,已跳过(第一处:第3行)。\n" + cutNote.arg(3)},
        {"value pairs past 16", manyValues, 1, 1, "DBC文件有1行无法解析,已跳过(第一处:第3行)。\n" + cutNote.arg(1)},
        {"a comment over several lines", "BO_ 1 C: 8 ECU\n" + sig + "CM_ BO_ 1 \"one\ntwo\";\n", 1, 1, QString(),
         "one\ntwo"},
        {"a node list over several lines", "BU_:\n ECU\n GW\n\nBO_ 1 N: 8 ECU\n" + sig, 1, 1, QString()},
    };
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = dbcPath(QByteArray("case" + QByteArray::number(n++) + ".dbc").constData());
        ASSERT_TRUE(write(file, c.bytes));
        const auto shown = load(w.get(), file);
        if (c.note.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty());
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].first, "提示");
            EXPECT_TRUE(shown[0].second.contains(c.note)) << shown[0].second.toStdString();
        }
        EXPECT_EQ(tip(w.get()), "DBC文件加载成功!");
        ASSERT_EQ(w->dbcMessages().size(), c.messages);
        EXPECT_EQ(w->dbcMessages().at(0).vSignals.size(), c.signalsOfFirst);
        EXPECT_EQ(w->dbcMessages().at(0).strComment, c.firstComment);
        for (const QUserDbcMsg &m : w->dbcMessages()) {
            EXPECT_FALSE(m.strName.isEmpty()) << "no nameless message";
            EXPECT_LE(m.nSize, 64u);
        }
    }
}

// ---- the send window ------------------------------------------------------------------------

class SendLoadNote : public WorkDirTest
{
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QString path(const char *name) const { return QString::fromStdString(workDir.file(name)); }
    QVector<QPair<QString, QString>> load(QUserMainWindowDBCSend &w, const QString &file, int *result = nullptr)
    {
        QUserPromptScript prompts;
        prompts.answerExec(sendtest::waitForLoad());
        prompts.answerExec(1);
        prompts.answerExec(1);
        const int r = w.dbcFileLoad(file);
        if (result)
            *result = r;
        return dbcwin::boxes(prompts);
    }
};

TEST_F(SendLoadNote, DamagedLinesAreCountedInTheLogAndTheLoadMessage)
{
    ASSERT_TRUE(write(path("damaged.dbc"), kDamaged));
    QUserMainWindowDBCSend w;
    dbcwin::LogCapture log;
    int result = -1;
    const auto shown = load(w, path("damaged.dbc"), &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, "提示");
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8(kDamagedNote))) << shown[0].second.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("WARNING:DBC文件<%1>共2行无法解析,第一处在第7行...").arg(path("damaged.dbc"))), 1);
    EXPECT_EQ(w.fileMessages().size(), 2) << "the message line without its sender is not listed";
}

TEST_F(SendLoadNote, AFileOfWhichNothingCouldBeReadFailsToLoad)
{
    ASSERT_TRUE(write(path("small.dbc"), sendtest::kSmallDbc));
    ASSERT_TRUE(write(path("picture.dbc"), junk()));
    QUserMainWindowDBCSend w;
    int result = -1;
    EXPECT_TRUE(load(w, path("small.dbc"), &result).isEmpty());
    ASSERT_EQ(result, 0);
    const int before = w.fileMessages().size();
    dbcwin::LogCapture log;
    const auto shown = load(w, path("picture.dbc"), &result);
    EXPECT_EQ(result, 4);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].first, "错误");
    EXPECT_TRUE(shown[0].second.contains("DBC文件解析失败!!!"));
    EXPECT_TRUE(log.contains(QStringLiteral("DBC文件<%1>解析失败!!!").arg(path("picture.dbc"))));
    EXPECT_EQ(w.fileMessages().size(), before) << "the file loaded before stays";
}

TEST_F(SendLoadNote, ExtendedMultiplexingIsNamedAsNotRead)
{
    ASSERT_TRUE(write(path("extmux.dbc"), kExtMux));
    QUserMainWindowDBCSend w;
    dbcwin::LogCapture log;
    const auto shown = load(w, path("extmux.dbc"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8(kExtMuxNote))) << shown[0].second.toStdString();
    EXPECT_EQ(log.count("含扩展多路复用(SG_MUL_VAL_,第3行起),未解析..."), 1);
}

// A second message of one identifier: the send window lists the first, and
// its note and log say so.
TEST_F(SendLoadNote, ASecondMessageOfOneIdentifierIsNamedAsCut)
{
    ASSERT_TRUE(write(path("twice.dbc"), "BO_ 256 First: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\n"
                                         "BO_ 256 Second: 8 ECU\n SG_ B : 0|8@1+ (1,0) [0|255] \"\" X\n"));
    QUserMainWindowDBCSend w;
    dbcwin::LogCapture log;
    const auto shown = load(w, path("twice.dbc"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8("DBC文件有2行无法解析,已跳过(第一处:第3行)。"))) << shown[0].second.toStdString();
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8("其中2行超出记录上限或与前面的报文ID重复"))) << shown[0].second.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("WARNING:DBC文件<%1>其中2行超出记录上限或报文ID重复(值描述保留前16个,同ID报文保留第一个)...")
                            .arg(path("twice.dbc"))),
              1);
    ASSERT_EQ(w.fileMessages().size(), 1);
    EXPECT_EQ(w.fileMessages().at(0).strName, "First");
}

TEST_F(SendLoadNote, AFileAsToolsWriteItLoadsWithoutAWord)
{
    ASSERT_TRUE(write(path("clean.dbc"), kClean));
    QUserMainWindowDBCSend w;
    dbcwin::LogCapture log;
    EXPECT_TRUE(load(w, path("clean.dbc")).isEmpty());
    EXPECT_FALSE(log.contains("无法解析"));
    EXPECT_EQ(w.fileMessages().size(), 1);
}

// A file in Western code page 1252, as European tools write it, shows its
// units and texts as written.
TEST_F(SendLoadNote, Cp1252FileShowsItsTexts)
{
    const QByteArray bytes = QTextCodec::codecForName("Windows-1252")
                                 ->fromUnicode(QString::fromUtf8("BO_ 256 Motor: 8 ECU\n"
                                                                 " SG_ Temp : 0|8@1+ (1,-40) [-40|215] \"°C\" GW\n"
                                                                 " SG_ Rate : 8|8@1+ (1,0) [0|255] \"°/s\" GW\n"
                                                                 "CM_ SG_ 256 Temp \"Öltemperatur für Motor\";\n"));
    ASSERT_TRUE(write(path("de.dbc"), bytes));
    QUserMainWindowDBCSend w;
    dbcwin::LogCapture log;
    EXPECT_TRUE(load(w, path("de.dbc")).isEmpty());
    ASSERT_EQ(w.fileMessages().size(), 1);
    const QUserDbcMsg &m = w.fileMessages().at(0);
    ASSERT_EQ(m.vSignals.size(), 2);
    EXPECT_EQ(m.vSignals.at(0).unit, QString::fromUtf8("°C"));
    EXPECT_EQ(m.vSignals.at(1).unit, QString::fromUtf8("°/s"));
    EXPECT_EQ(m.vSignals.at(0).strComment, QString::fromUtf8("Öltemperatur für Motor"));
    EXPECT_TRUE(log.contains("编码:CP1252"));
}

// A UTF-8 file of German and Chinese texts shows them as written and says
// nothing. A file in GBK behind a UTF-8 byte-order mark shows its texts in
// GBK and says so, and a byte no GBK character begins is counted, with its
// line, in the log and in the box.
TEST_F(SendLoadNote, EncodingIsToldAndBadBytesAreCounted)
{
    const QString utf8Text = QString::fromUtf8("BO_ 256 Motor: 8 ECU\n"
                                               " SG_ Temp : 0|8@1+ (1,-40) [-40|215] \"°C\" GW\n"
                                               "CM_ BO_ 256 \"Motorsteuergerät\";\n"
                                               "CM_ SG_ 256 Temp \"水温\";\n");
    ASSERT_TRUE(write(path("utf8.dbc"), utf8Text.toUtf8()));
    {
        QUserMainWindowDBCSend w;
        dbcwin::LogCapture log;
        EXPECT_TRUE(load(w, path("utf8.dbc")).isEmpty());
        ASSERT_EQ(w.fileMessages().size(), 1);
        const QUserDbcMsg &m = w.fileMessages().at(0);
        EXPECT_EQ(m.strComment, QString::fromUtf8("Motorsteuergerät"));
        ASSERT_EQ(m.vSignals.size(), 1);
        EXPECT_EQ(m.vSignals.at(0).strComment, QString::fromUtf8("水温"));
        EXPECT_EQ(m.vSignals.at(0).unit, QString::fromUtf8("°C"));
        EXPECT_TRUE(log.contains("编码:UTF-8"));
        EXPECT_FALSE(log.contains("无法按"));
    }
    QByteArray gbk("\xEF\xBB\xBF");
    gbk += QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8("BO_ 256 Motor: 8 ECU\n"
                                                                          " SG_ Temp : 0|8@1+ (1,-40) [-40|215] \"\" GW\n"
                                                                          "CM_ BO_ 256 \"发动机\";\n"));
    gbk += "CM_ SG_ 256 Temp \"\xCB\xAE\xCE\xC2\xFF\";\n"; // 水温 and a byte no character begins
    ASSERT_TRUE(write(path("bom_gbk.dbc"), gbk));
    QUserMainWindowDBCSend w;
    dbcwin::LogCapture log;
    const auto shown = load(w, path("bom_gbk.dbc"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8("DBC文件以UTF-8 BOM开头,已按GBK读取。")))
        << shown[0].second.toStdString();
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8("DBC文件有1个字节无法按GBK(UTF-8 BOM)解码,已显示为\xEF\xBF\xBD(第一处:第4行)。")))
        << shown[0].second.toStdString();
    EXPECT_TRUE(log.contains("编码:GBK(UTF-8 BOM)"));
    EXPECT_EQ(log.count(QString::fromUtf8("WARNING:DBC文件<%1>共1个字节无法按GBK(UTF-8 BOM)解码,已显示为\xEF\xBF\xBD,第一处在第4行...")
                            .arg(path("bom_gbk.dbc"))),
              1);
    ASSERT_EQ(w.fileMessages().size(), 1);
    const QUserDbcMsg &m = w.fileMessages().at(0);
    EXPECT_EQ(m.strComment, QString::fromUtf8("发动机"));
    ASSERT_EQ(m.vSignals.size(), 1);
    EXPECT_EQ(m.vSignals.at(0).strComment, QString::fromUtf8("水温\xEF\xBF\xBD"));
}

// A body of well-formed UTF-8 behind a mark that is read as GBK ("系统" is
// "ϵͳ" in UTF-8, no text) is not called "no UTF-8": the note says it was
// read as GBK, and tells the doubt: the mark says UTF-8.
TEST_F(SendLoadNote, AWellFormedBodyBehindAMarkReadAsGbkIsToldTruly)
{
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += QTextCodec::codecForName("GBK")->fromUnicode(QString::fromUtf8("BO_ 256 Motor: 8 ECU\n"
                                                                            "CM_ BO_ 256 \"系统\";\n"));
    ASSERT_TRUE(write(path("bom_utf8_gbk.dbc"), bytes));
    QUserMainWindowDBCSend w;
    const auto shown = load(w, path("bom_utf8_gbk.dbc"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].second.contains(QString::fromUtf8("内容却不是UTF-8"))) << shown[0].second.toStdString();
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8("DBC文件以UTF-8 BOM开头,已按GBK读取。")))
        << shown[0].second.toStdString();
    EXPECT_TRUE(shown[0].second.contains(QString::fromUtf8("编码不确定"))) << shown[0].second.toStdString();
    ASSERT_EQ(w.fileMessages().size(), 1);
    EXPECT_EQ(w.fileMessages().at(0).strComment, QString::fromUtf8("系统"));
}

} // namespace

namespace {

// A Chinese character or sign of the texts as written.
bool holdsChinese(const QString &text)
{
    for (const QChar c : text)
        if ((c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF))
            return true;
    return false;
}

} // namespace

// Every note a load can give reaches a program running in English in
// English: the lines not read and cut, a GBK file behind a UTF-8 mark, the
// bytes that could not be decoded, the doubt about the encoding, and the
// extended multiplexing not read. Each note keeps its numbers.
TEST(LoadNoteLanguage, EveryNoteReadsInTheLanguageOfTheProgram)
{
    DbcLoadReport r;
    std::memset(&r, 0, sizeof r);
    r.nDamagedLines = 12;
    r.nFirstDamagedLine = 34;
    r.nCutLines = 5;
    r.nEncoding = KDBC_ENCODING_GBK_BOM;
    r.nBadBytes = 7;
    r.nFirstBadByteLine = 89;
    r.nExtMuxLines = 2;
    r.nFirstExtMuxLine = 456;
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(peer::binDir()) + "/lanague_en.qm"));
    // Both notes of a GBK file behind a mark: its body no UTF-8 (no doubt),
    // or in doubt.
    for (const uint32_t doubtLine : {0u, 123u}) {
        r.nEncodingDoubtLine = doubtLine;
        SCOPED_TRACE(doubtLine);
        const QStringList chinese = DbcLoadNote::windowText(r).split(QLatin1Char('\n'));
        ASSERT_EQ(chinese.size(), doubtLine ? 6 : 5) << chinese.join(QLatin1Char('\n')).toStdString();

        QCoreApplication::installTranslator(&english);
        const QStringList notes = DbcLoadNote::windowText(r).split(QLatin1Char('\n'));
        QCoreApplication::removeTranslator(&english);
        ASSERT_EQ(notes.size(), chinese.size());
        for (int i = 0; i < notes.size(); ++i) {
            SCOPED_TRACE(chinese[i].toStdString());
            EXPECT_FALSE(holdsChinese(notes[i])) << notes[i].toStdString();
            for (const char *number : {"12", "34", "5", "7", "89", "123"})
                EXPECT_EQ(notes[i].contains(QLatin1String(number)), chinese[i].contains(QLatin1String(number))) << number;
        }
        EXPECT_TRUE(notes.join(QLatin1Char(' ')).contains(QStringLiteral("GBK(UTF-8 BOM)")));
    }
}
