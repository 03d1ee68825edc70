// The other reading of a DBC file whose encoding is in doubt: both DBC
// windows offer it only with a doubt, read the file again in it when it is
// chosen, and keep the choice for that file alone in the program's
// settings, across a restart; a file changed or gone since behaves sanely.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextCodec>

#include "tests/dbc/DbcWindowSupport.h"
#include "tests/dbc/SendSupport.h"
#include "core/QUserSysCfgNames.h"
#include "dbc/DbcEncodingChoice.h"
#include "dbc/QUserMainWindowDBCSend.h"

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

// One box of choices, answered with the button numbered `answer` (from 1;
// 0 closes it); the buttons' texts are noted.
std::function<int(QDialog *)> choose(int answer, QStringList *buttons)
{
    return [answer, buttons](QDialog *d) {
        QStringList texts;
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (!b->text().isEmpty())
                texts << b->text();
        if (buttons)
            *buttons = texts;
        return answer;
    };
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
    QString otherName() const { return ruleIsGbk ? QStringLiteral("UTF-8") : QStringLiteral("GBK"); }

    QString path;
    QString programFolder;
    bool ruleIsGbk = false;
};

} // namespace

// No doubt, no offer: a plain GBK file loads with no box at all.
TEST_F(WindowEncodingChoice, NoDoubtNoOffer)
{
    const QString plain = QDir::current().absoluteFilePath(QStringLiteral("small.dbc"));
    ASSERT_TRUE(writeDbc(plain, smallDbc()));
    ASSERT_EQ(ruleReport(plain).nEncodingDoubtLine, 0u);
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
    QUserPromptScript prompts;
    answerLoadRun(prompts, w.get());
    ASSERT_EQ(w->dbcFileLoad(plain), 1);
    EXPECT_TRUE(boxes(prompts).isEmpty());
    EXPECT_EQ(prompts.unanswered(), 0);
    EXPECT_EQ(DbcEncodingChoice::stored(plain), -1);
}

// The doubt offers the other reading; taking it reads the file again in
// it and keeps the choice for that file in "sys.ini" (never in the file);
// after a restart the file is read so with no box, and another file of the
// same bytes is offered the choice afresh.
TEST_F(WindowEncodingChoice, TheChoiceReadsTheFileAndHoldsForItAlone)
{
    const QByteArray before = readBytes(path);
    {
        std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
        QUserPromptScript prompts;
        QStringList buttons;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(choose(1, &buttons));
        answerLoadRun(prompts, w.get()); // the second reading
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_EQ(prompts.unanswered(), 0);
        ASSERT_EQ(boxes(prompts).size(), 1);
        EXPECT_EQ(boxes(prompts).first().first, QString::fromUtf8("提示"));
        EXPECT_TRUE(boxes(prompts).first().second.contains(otherName()));
        EXPECT_TRUE(buttons.contains(QString::fromUtf8("按%1读取").arg(otherName()))) << buttons.join(",").toStdString();
        EXPECT_EQ(valueTexts(w->dbcMessages()), otherTexts());
    }
    EXPECT_EQ(readBytes(path), before) << "the choice is not written into the DBC file";
    EXPECT_EQ(DbcEncodingChoice::stored(path), ruleIsGbk ? KDBC_ENCODING_UTF8 : KDBC_ENCODING_GBK);
    EXPECT_TRUE(readBytes(QStringLiteral("setting/sys.ini")).contains(DbcEncodingChoice::key(path).toUtf8()));
    // A write that failed names the setting as the user knows it.
    EXPECT_EQ(sysCfgKeyLabel(DbcEncodingChoice::key(path)), QString::fromUtf8("DBC文件的编码选择"));

    // A restart: the store read from the file again.
    QUserSysCfg::instance()->reload();
    {
        std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_TRUE(boxes(prompts).isEmpty()) << "a choice made is not asked again";
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_EQ(valueTexts(w->dbcMessages()), otherTexts());

        // Another file of the same bytes: not chosen for, offered again,
        // kept as the rule reads it.
        const QString other = QDir::current().absoluteFilePath(QStringLiteral("relay2.dbc"));
        ASSERT_TRUE(writeBytes(other, kChannelDbc));
        QUserPromptScript again;
        answerLoadRun(again, w.get());
        again.answerExec(choose(2, nullptr));
        ASSERT_EQ(w->dbcFileLoad(other), 1);
        EXPECT_EQ(again.unanswered(), 0);
        EXPECT_EQ(boxes(again).size(), 1);
        EXPECT_EQ(valueTexts(w->dbcMessages()), ruleTexts());
        EXPECT_EQ(DbcEncodingChoice::stored(other), -1);
        EXPECT_EQ(DbcEncodingChoice::stored(path), ruleIsGbk ? KDBC_ENCODING_UTF8 : KDBC_ENCODING_GBK);
    }
}

// Keeping the reading, or closing the box, changes nothing and keeps nothing.
TEST_F(WindowEncodingChoice, KeepingOrClosingKeepsTheRulesReading)
{
    for (int answer : {2, 0}) {
        SCOPED_TRACE(answer);
        std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(choose(answer, nullptr));
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_EQ(prompts.unanswered(), 0);
        EXPECT_EQ(valueTexts(w->dbcMessages()), ruleTexts());
        EXPECT_EQ(DbcEncodingChoice::stored(path), -1);
        EXPECT_TRUE(QUserSysCfg::instance()->getString(DbcEncodingChoice::key(path)).isNull());
    }
}

// A file chosen for that has since changed so that the chosen reading no
// longer holds (a byte it cannot decode) says so and offers kemsig's own
// rule back; one gone fails to load as any missing file, the choice kept
// for when it is back.
TEST_F(WindowEncodingChoice, AChangedOrMissingFileBehavesSanely)
{
    ASSERT_TRUE(DbcEncodingChoice::store(path, KDBC_ENCODING_GBK));
    std::unique_ptr<QUserMainWindowDBC> w(new QUserMainWindowDBC);

    ASSERT_TRUE(QFile::remove(path));
    {
        QUserPromptScript prompts;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(1); // the error box
        EXPECT_EQ(w->dbcFileLoad(path), 1);
        ASSERT_EQ(boxes(prompts).size(), 1);
        EXPECT_EQ(boxes(prompts).first().first, QString::fromUtf8("错误"));
        EXPECT_EQ(DbcEncodingChoice::stored(path), KDBC_ENCODING_GBK);
    }

    // Back, with a byte code page 936 cannot decode (0xFF).
    QByteArray changed = kChannelDbc;
    changed.replace("Relay", "Rel\xFFy");
    ASSERT_TRUE(writeBytes(path, changed));
    {
        QUserPromptScript prompts;
        QStringList buttons;
        answerLoadRun(prompts, w.get());
        prompts.answerExec(choose(1, &buttons));
        answerLoadRun(prompts, w.get()); // read again by the rule
        prompts.answerExec(choose(2, nullptr)); // the rule's doubt: keep its reading
        ASSERT_EQ(w->dbcFileLoad(path), 1);
        EXPECT_EQ(prompts.unanswered(), 0);
        ASSERT_GE(boxes(prompts).size(), 1);
        EXPECT_TRUE(buttons.contains(QString::fromUtf8("自动识别编码"))) << buttons.join(",").toStdString();
        EXPECT_EQ(DbcEncodingChoice::stored(path), -1);
        EXPECT_EQ(QUserSysCfg::instance()->getString(DbcEncodingChoice::key(path)), "AUTO");
    }
}

// The send window offers the same and shares the choice with the analysis
// window: the file is one file to the program.
TEST_F(WindowEncodingChoice, TheSendWindowOffersTheOtherReadingToo)
{
    QUserMainWindowDBCSend::setLibFileName("kemsig.dll");
    {
        QUserMainWindowDBCSend w;
        QUserPromptScript prompts;
        prompts.answerExec(sendtest::waitForLoad());
        prompts.answerExec(choose(1, nullptr));
        prompts.answerExec(sendtest::waitForLoad());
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

// The other reading by the encoding the rule read: the other of UTF-8 and
// GBK (GBK for code page 1252), offered on a doubt or on bytes that could
// not be decoded, never for an ASCII file or a load that tells neither.
TEST(DbcEncodingChoiceOther, TheOtherOfUtf8AndGbk)
{
    const struct {
        quint32 encoding;
        quint32 doubtLine;
        quint32 badBytes;
        int other;
    } cases[] = {
        {KDBC_ENCODING_UTF8, 3, 0, KDBC_ENCODING_GBK},     {KDBC_ENCODING_UTF8_BOM, 3, 0, KDBC_ENCODING_GBK},
        {KDBC_ENCODING_UTF8, 0, 2, KDBC_ENCODING_GBK},     {KDBC_ENCODING_GBK, 3, 0, KDBC_ENCODING_UTF8},
        {KDBC_ENCODING_GBK_BOM, 1, 0, KDBC_ENCODING_UTF8}, {KDBC_ENCODING_GBK, 0, 1, KDBC_ENCODING_UTF8},
        {KDBC_ENCODING_CP1252, 2, 0, KDBC_ENCODING_GBK},   {KDBC_ENCODING_UTF8, 0, 0, -1},
        {KDBC_ENCODING_GBK, 0, 0, -1},                     {KDBC_ENCODING_ASCII, 0, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoding << " doubt " << c.doubtLine << " bad " << c.badBytes);
        DbcLoadReport r;
        std::memset(&r, 0, sizeof r);
        r.nEncoding = c.encoding;
        r.nEncodingDoubtLine = c.doubtLine;
        r.nBadBytes = c.badBytes;
        EXPECT_EQ(DbcEncodingChoice::otherReading(r), c.other);
    }
}
