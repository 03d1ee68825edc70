// The in-memory INI text against the Qt settings class itself (QSettings,
// IniFormat) as the oracle: every text reads to the keys and values the
// settings class reads from the same bytes in a file, and every text with a
// key set reads, in the settings class, to that value with every other key
// as it was.
#include "core/QUserIniText.h"

#include "tests/support/TempWorkDir.h"

#include <QDataStream>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <iterator>
#include <random>

namespace {

class IniTextTest : public WorkDirTest
{
protected:
    // What the settings class reads from bytes (a fresh file each time:
    // the class keeps what it read of a name).
    QMap<QString, QVariant> oracle(const QByteArray &bytes)
    {
        const QString name = QString("oracle-%1.ini").arg(++files);
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QSettings s(name, QSettings::IniFormat);
        QMap<QString, QVariant> out;
        // Names the class lists but gives no value for ("=v" under a
        // section, "a\\=v", a section with no name) are no entries.
        for (const QString &k : s.allKeys())
            if (!k.isEmpty() && !k.endsWith('/') && !k.startsWith('/') && !k.contains("//"))
                out.insert(k, s.value(k));
        return out;
    }

    int files = 0;
};

// A value's type and content; a null text is told apart from an empty one
// where the store sees the difference (a whole value, not a list's item).
std::string describe(const QVariant &v, bool whole = true)
{
    if (!v.isValid())
        return "invalid";
    std::string out = std::string(v.typeName()) + " ";
    switch (v.type()) {
    case QVariant::ByteArray: return out + v.toByteArray().toHex().toStdString();
    case QVariant::StringList: return out + v.toStringList().join("|").toStdString();
    case QVariant::List:
        for (const QVariant &e : v.toList())
            out += "[" + describe(e, false) + "]";
        return out;
    case QVariant::Rect:
    case QVariant::Size:
    case QVariant::Point: {
        QByteArray raw;
        QDataStream stream(&raw, QIODevice::WriteOnly);
        stream << v;
        return out + raw.toHex().toStdString();
    }
    case QVariant::String: return out + (whole && v.toString().isNull() ? "(null)" : v.toString().toStdString());
    default: return out + v.toString().toStdString();
    }
}

std::string show(const QMap<QString, QVariant> &m)
{
    std::string out;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out += it.key().toStdString() + " = " + describe(it.value()) + "\n";
    return out;
}

// Texts with every construct the settings class reads.
const QByteArray kTexts[] = {
    "[General]\nCompany=KEM\nlanguage=EN\n",
    "a=1\n[General]\nb=2\n",
    "[general]\nlower=1\n[GENERAL]\nupper=2\n",
    "[%General]\nliteral=1\n[Other]\nkey=v\n[Other%20Two]\nk=w\n",
    "[General]\nk%20ey=1\nk%U4E2D=2\na\\b=3\nsp ace = x \n\tlead=y\n",
    "[General]\nlist=a,b,\nquoted=\"x, y\"\nq2=\"a\",\"b\"\nq3= \" pad \" \nempty=\n",
    "[General]\nesc=tab\\there\\n\\r\\a\\b\\f\\v\\\\\\\"\\'\\?\nhex=\\x4e2d\\x41z\noct=\\101\\60x\nnul=a\\0b\n",
    "[General]\ncomment=1;c\nquotedsemi=\"1;c\"\n;whole line\n  ; indented\nafter=2\n",
    "[General]\nvariant=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\nrect=@Rect(1 2 3 4)\nsize=@Size(5 6)\n"
    "point=@Point(7 8)\ninv=@Invalid()\nat=@@text\nbytes=@ByteArray(\\0\\xff\\x1z\\n)\nbad=@Rect(1 2)\n",
    "[General]\nmixed=@ByteArray(x),plain\natlist=@@a,b\n",
    "[General]\ndup=1\ndup=2\n[Other]\ndup=3\n[General]\ndup=4\n",
    "[General]\r\ncrlf=1\r\nnext=2\r\n",
    "[General]\ncont=a\\\nb\nnext=1\n",
    "[General]\nspan=\"one\ntwo\"\nnext=1\n",
    "[General]\nutf8=\xe4\xb8\xad\xe6\x96\x87\nlatin=\xe9t\xe9\n",
    "[General]\nno equals here\n[Broken\nk=v\n=novalue\n",
    "[General]\nk=v\n\n\n[Other]\n\nx=y\n",
    "[General]\neq=a=b=c\nqeq=\"a=b\"\n",
    "[General]\ntrail=x\\ \nsp=\"  \"\n",
};

} // namespace

TEST_F(IniTextTest, ReadsAsTheSettingsClassReads)
{
    for (const QByteArray &text : kTexts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(show(QUserIniText::parse(text).values()), show(oracle(text)));
    }
}

// Random lines of the characters that mean something to the reader.
TEST_F(IniTextTest, RandomTextsReadAsTheSettingsClassReads)
{
    std::mt19937 rng(67);
    const char alphabet[] = "ab=,;\"\\ \t\n\rx@()%U4[]0\xe9";
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 2);
    std::uniform_int_distribution<int> length(0, 14);
    int cut = 0;
    for (int round = 0; round < 1000; ++round) {
        QByteArray text = "[General]\n";
        for (int line = 0; line < 4; ++line) {
            // Now and then a key or a section header of those characters.
            if (length(rng) < 2) {
                const int n = length(rng);
                for (int i = 0; i < n; ++i)
                    text += alphabet[pick(rng)];
            }
            text += "k" + QByteArray::number(line) + "=";
            const int n = length(rng);
            for (int i = 0; i < n; ++i)
                text += alphabet[pick(rng)];
            text += '\n';
        }
        SCOPED_TRACE(text.toStdString());
        const QUserIniText doc = QUserIniText::parse(text);
        // A text that ends inside a quote: the settings class takes the rest
        // as the last value, this reader leaves that line out and reads the
        // lines before it as the class reads them.
        if (doc.cutTail())
            ++cut;
        const QMap<QString, QVariant> expect = oracle(doc.cutTail() ? doc.text() : text);
        ASSERT_EQ(show(doc.values()), show(expect));
        // A key of the text and a new one set to text of those characters:
        // the class reads them, and every other key as before.
        QString value(""); // empty, as the class reads an empty value
        const int n = length(rng);
        for (int i = 0; i < n; ++i)
            value += QLatin1Char(alphabet[pick(rng)]);
        QUserIniText changed = doc;
        changed.set("k1", value);
        changed.set("new", value);
        QMap<QString, QVariant> after = expect;
        after.insert("k1", value);
        after.insert("new", value);
        ASSERT_EQ(show(oracle(changed.text())), show(after)) << changed.text().toStdString();
    }
    // Both kinds were met.
    EXPECT_GT(cut, 0);
    EXPECT_LT(cut, 1000);
}

// A key set in any of the texts: the settings class reads the value set,
// and every other key as it read it before.
TEST_F(IniTextTest, ASetKeyReadsBackAndEveryOtherKeyStays)
{
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += char(b);
    const QVariant values[] = {
        QString("plain"),
        QString("rgb(183, 71, 42)"),
        QString("a;b=c\"d\\e"),
        QString(" padded "),
        QString("\ttab\nline\r"),
        QString("@Variant(looks like one)"),
        QString("@@"),
        QString::fromUtf8("中文 é"),
        QString(QChar(0)) + "1a" + QChar(1) + "f",
        QString("\x7f") + "0",
        QString("/home/u/p.prj"),
        allBytes,
        QByteArray("\x00\x01" "abc", 5),
        QByteArray(),
    };
    const QString keys[] = {"language", "Company", "dup", "new key", "Other/key", "k%U4E2D", "fresh/one"};
    for (const QByteArray &text : kTexts) {
        const QMap<QString, QVariant> before = oracle(text);
        for (const QString &key : keys) {
            for (const QVariant &value : values) {
                SCOPED_TRACE(text.toStdString() + " | " + key.toStdString() + " | " +
                             show(QMap<QString, QVariant>{{"value", value}}));
                QUserIniText doc = QUserIniText::parse(text);
                doc.set(key, value);
                QMap<QString, QVariant> expect = before;
                expect.insert(key, value);
                const QByteArray after = doc.text();
                ASSERT_EQ(show(oracle(after)), show(expect)) << after.toStdString();
                // And this reader reads it the same way.
                ASSERT_EQ(show(QUserIniText::parse(after).values()), show(expect));
            }
        }
    }
}

// Lines outside the key set stay byte for byte; a fragment after the last
// line end is left out and dropped.
TEST_F(IniTextTest, OtherLinesStayAndAFragmentGoes)
{
    const QByteArray text = "; a comment\n[General]\nb = 2 ; note\n\n[Other]\nx=\"y, z\"\nmsgCacheSize=10";
    QUserIniText doc = QUserIniText::parse(text);
    EXPECT_TRUE(doc.cutTail());
    EXPECT_FALSE(doc.values().contains("Other/msgCacheSize"));
    doc.set("language", QString("EN"));
    EXPECT_EQ(doc.text(), QByteArray("; a comment\n[General]\nb = 2 ; note\nlanguage=EN\n\n[Other]\nx=\"y, z\"\n"));
    const struct {
        QByteArray text;
        bool cut;
    } ends[] = {{"", false}, {"a=1\n", false}, {"a=1", true}, {"a=1\r\n", false}, {"a=1\r", false},
                {"a=\"1\n", true}, {"a=1\\", true}, {"a=1\\\n", true}, {"; only a comment", true}};
    for (const auto &e : ends)
        EXPECT_EQ(QUserIniText::parse(e.text).cutTail(), e.cut) << e.text.toStdString();
}
