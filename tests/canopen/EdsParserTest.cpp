#include "canopen/QUserEdsParser.h"
#include "tests/support/TraditionalWords.h"

#include "tests/canopen/CanopenTestUtil.h"
#include "tests/support/TempWorkDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTextCodec>
#include <QVector>

#include <gtest/gtest.h>

namespace {

using Keys = QVector<QPair<QString, QString>>;
using Sections = QVector<QPair<QString, Keys>>;

// Our reading of the sections, merged as configparser merges them: a repeated
// section joins the first, a repeated key keeps its place and takes the last
// value; lines our attribute split refuses are left out.
Sections oursMerged(const QString &path)
{
    QList<EdsSection> raw;
    EXPECT_TRUE(QUserEdsParser::sectionsRead(path, raw));
    Sections out;
    for (const EdsSection &s : raw) {
        int at = -1;
        for (int i = 0; i < out.size(); ++i)
            if (out[i].first == s.name)
                at = i;
        if (at < 0) {
            out.append({s.name, Keys()});
            at = out.size() - 1;
        }
        for (const QString &line : s.lines) {
            QString k, v;
            if (!QUserEdsParser::attributeGet(line, k, v))
                continue;
            bool found = false;
            for (auto &kv : out[at].second)
                if (kv.first == k) {
                    kv.second = v;
                    found = true;
                }
            if (!found)
                out[at].second.append({k, v});
        }
    }
    return out;
}

Sections configparserSections(const QString &path, std::string &error)
{
    auto r = peer::run(peer::script("canopen_eds_ini.py"), {path.toStdString()});
    Sections out;
    if (r.exitCode != 0) {
        error = r.output;
        return out;
    }
    const QJsonArray sections = QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).array();
    for (const QJsonValue &s : sections) {
        const QJsonArray pair = s.toArray();
        Keys keys;
        for (const QJsonValue &kv : pair.at(1).toArray())
            keys.append({kv.toArray().at(0).toString(), kv.toArray().at(1).toString()});
        out.append({pair.at(0).toString(), keys});
    }
    return out;
}

QString dump(const Sections &s)
{
    QString out;
    for (const auto &sec : s) {
        out += "[" + sec.first + "]\n";
        for (const auto &kv : sec.second)
            out += "  " + kv.first + "=" + kv.second + "\n";
    }
    return out;
}

} // namespace

// Every fixture read by configparser and by us gives the same sections and
// the same keys with the same values, except the values holding "=", which
// our reader refuses on purpose (and which must then be the only difference).
TEST(EdsParserTest, SectionsAndKeysMatchConfigparser)
{
    REQUIRE_PEER_MODULES("configparser", "json");
    for (const char *name : {"drive.eds", "cases_lf.eds", "cases_crlf.eds", "cases_gbk.eds", "tool_written.dcf"}) {
        SCOPED_TRACE(name);
        const QString path = cotest::edsPath(name);
        std::string error;
        Sections theirs = configparserSections(path, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_FALSE(theirs.isEmpty());
        int refused = 0;
        for (auto &sec : theirs) {
            Keys kept;
            for (const auto &kv : sec.second) {
                if (kv.second.contains('='))
                    ++refused;
                else
                    kept.append(kv);
            }
            sec.second = kept;
        }
        const Sections ours = oursMerged(path);
        EXPECT_EQ(dump(ours), dump(theirs));
        EXPECT_EQ(refused, QString(name).startsWith("cases_l") || QString(name).startsWith("cases_c") ? 1 : 0);
    }
}

TEST(EdsParserTest, LineEndsDoNotChangeTheDictionary)
{
    QUserEdsParser lf, crlf;
    ASSERT_TRUE(lf.loadFile(cotest::edsPath("cases_lf.eds")));
    ASSERT_TRUE(crlf.loadFile(cotest::edsPath("cases_crlf.eds")));
    ASSERT_EQ(lf.dictObjList.size(), crlf.dictObjList.size());
    for (int i = 0; i < lf.dictObjList.size(); ++i) {
        QList<QStringList> a, b;
        lf.dictObjList[i].toString(a);
        crlf.dictObjList[i].toString(b);
        EXPECT_EQ(a, b);
        EXPECT_EQ(lf.dictObjList[i].childList.size(), crlf.dictObjList[i].childList.size());
    }
    EXPECT_EQ(lf.fileInfo.Description, crlf.fileInfo.Description);
}

TEST(EdsParserTest, HandWrittenCases)
{
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("cases_lf.eds")));

    // [FileInfo]: a value holding brackets is a value, not a section header.
    EXPECT_EQ(p.fileInfo.FileName, "cases.eds");
    EXPECT_EQ(p.fileInfo.Description, "Brackets [in] a value");
    // [DeviceInfo]: exact key case only; counts in hexadecimal are read.
    EXPECT_EQ(p.deviceInfo.VendorName, "ACME");
    EXPECT_EQ(p.deviceInfo.NrOfRXPDO, 4u);
    EXPECT_EQ(p.deviceInfo.NrOfTXPDO, 2u);
    EXPECT_TRUE(p.deviceInfo.LSS_Supported);

    // Objects in order of first appearance: 1018, 2000, 2001, 6040; nothing
    // from the bracketed value ("Array[1]" would have made an object 0x0001).
    QStringList order;
    for (const QUserDictObj &o : p.dictObjList)
        order << QString::number(o.index, 16);
    EXPECT_EQ(order, QStringList({"1018", "2000", "2001", "6040"}));

    QUserDictObj identity;
    ASSERT_TRUE(p.rootObjGet(0x1018, identity));
    // A blank line inside the section does not end it: ObjectType after it counts.
    EXPECT_EQ(identity.ObjectType, 9);
    EXPECT_EQ(identity.SubNumber, 3u);
    EXPECT_TRUE(identity.isRoot);
    // 1018sub2 came before its object and is lost; 1018sub1 and 1018SUB3 are
    // kept in file order; "1018sub" (too short) and "101sub2" are not objects.
    ASSERT_EQ(identity.childList.size(), 2);
    EXPECT_EQ(identity.childList[0].subIndex, 1u);
    EXPECT_EQ(identity.childList[0].DefaultValue, 0x80000000) << "an UNSIGNED32 reads unsigned";
    EXPECT_EQ(identity.childList[0].AccessType, "RO");
    EXPECT_EQ(identity.childList[1].subIndex, 3u);
    // The node-id formula keeps its text; the number is its value for node 0.
    EXPECT_EQ(identity.childList[1].DefaultValueFormula, "$NODEID+0x200");
    EXPECT_EQ(identity.childList[1].DefaultValue, 0x200);
    EXPECT_EQ(identity.childList[1].defaultValueFor(5), 0x205);
    EXPECT_EQ(identity.childList[1].LowLimit, -10) << "a decimal number stays as written";
    EXPECT_TRUE(identity.childList[1].isReadable()) << "const objects are readable";
    EXPECT_FALSE(identity.childList[1].isWritable());

    // The second [2000] replaces the first completely; the later DataType wins.
    QUserDictObj o2000;
    ASSERT_TRUE(p.rootObjGet(0x2000, o2000));
    EXPECT_EQ(o2000.ParameterName, "Second 2000");
    EXPECT_EQ(o2000.DataType, 3);
    EXPECT_FALSE(o2000.PDOMapping);

    // [2001]: "ParameterName=a=b" is refused; "PDOMapping = " is an empty
    // value, which counts as mappable.
    QUserDictObj o2001;
    ASSERT_TRUE(p.rootObjGet(0x2001, o2001));
    EXPECT_TRUE(o2001.ParameterName.isEmpty());
    EXPECT_TRUE(o2001.PDOMapping);

    // The last line has no line end and still counts.
    QUserDictObj cw;
    ASSERT_TRUE(p.objGet(0x6040, 0, cw));
    EXPECT_EQ(cw.DataType, 6);
    EXPECT_FALSE(cw.PDOMapping);
    // An UNSIGNED16 takes the low 16 bits of a wider hexadecimal number.
    EXPECT_EQ(cw.HighLimit, 0xFFFF);
    EXPECT_EQ(cw.ObjFlags, 1u);
    EXPECT_EQ(cw.SubNumber, 3u);
    EXPECT_EQ(cw.LowLimit, INT32_MIN);
}

TEST(EdsParserTest, Gb18030TextIsDecoded)
{
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("cases_gbk.eds")));
    EXPECT_EQ(p.fileInfo.Description, QString::fromUtf8("中文说明"));
    ASSERT_EQ(p.dictObjList.size(), 1);
    EXPECT_EQ(p.dictObjList[0].ParameterName, QString::fromUtf8("设备类型"));
}

TEST(EdsParserTest, NumberRules)
{
    struct Case {
        const char *text;
        int32_t number;
        uint32_t count;
    } cases[] = {
        {"0x7", 7, 7},
        {"0X1a", 26, 26},
        {"0xFFFFFFFF", -1, 0xFFFFFFFFu},
        {"0x80000000", INT32_MIN, 0x80000000u},
        {"0x100000000", 0, 0},
        {"-10", -10, 0},
        // Leading zeros do not count; a wider value keeps its low 32 bits.
        {"0x0000000000000010", 16, 16},
        {"0x00000000FFFFFFFF", -1, 0xFFFFFFFFu},
        {"0xFFFFFFFFFFFF8000", -32768, 0xFFFF8000u},
        {"0x123456789", 0x23456789, 0x23456789u},
        {"0x00000000000000000000000000000001", 1, 1},
        {"0x1G", 0, 0},
        {"3", 3, 3},
        {"2147483648", 0, 2147483648u},
        {"$NODEID+0x200", 0, 0},
        {"0x", 0, 0},
        {"", 0, 0},
        {"12a", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QUserEdsParser::numberParse(c.text), c.number) << c.text;
        EXPECT_EQ(QUserEdsParser::countParse(c.text), c.count) << c.text;
    }
}

// Headers, comments and broken headers: a "[" line without "]" opens a
// broken section of its own (its lines go nowhere), a header may carry a
// comment, "#" and ";" lines are no content, and a ";" after a blank cuts a
// comment off while "a;b" stays.
TEST(EdsParserTest, SectionHeaderRule)
{
    const QString text = QStringLiteral(
        "[1000]\nParameterName=x[2]\n  [1001]  \nObjectType=0x7\nAccessType=[rw]\n[bad\nbad]\n[]\nA=1\n"
        "[1002] ; a comment\n# hash comment\n; semicolon comment\nB=1 ; cut\nC=a;b\nD=x\t; tab\n");
    const QList<EdsSection> s = QUserEdsParser::sectionsSplit(text);
    ASSERT_EQ(s.size(), 5);
    EXPECT_EQ(s[0].name, "1000");
    EXPECT_EQ(s[0].lines, QStringList({"ParameterName=x[2]"}));
    EXPECT_FALSE(s[0].broken);
    EXPECT_EQ(s[1].name, "1001");
    EXPECT_EQ(s[1].lines, QStringList({"ObjectType=0x7", "AccessType=[rw]"}));
    EXPECT_EQ(s[1].lineNos, QList<int>({4, 5}));
    EXPECT_EQ(s[2].name, "bad");
    EXPECT_TRUE(s[2].broken);
    EXPECT_EQ(s[2].line, 6);
    EXPECT_EQ(s[2].lines, QStringList({"bad]"}));
    EXPECT_EQ(s[3].name, "");
    EXPECT_EQ(s[4].name, "1002");
    EXPECT_FALSE(s[4].broken);
    EXPECT_EQ(s[4].lines, QStringList({"B=1", "C=a;b", "D=x"}));
    EXPECT_EQ(s[4].lineNos, QList<int>({13, 14, 15}));
}

TEST(EdsParserTest, SectionNameDispatch)
{
    QUserEdsParser p;
    const QStringList lines{"ParameterName=x", "ObjectType=0x7"};
    EXPECT_TRUE(p.edsSegAnalysis("1018", lines));
    EXPECT_TRUE(p.edsSegAnalysis("1018SUB2", lines));
    EXPECT_TRUE(p.edsSegAnalysis("1018sub1", lines));
    EXPECT_FALSE(p.edsSegAnalysis("1018sub", lines));
    EXPECT_FALSE(p.edsSegAnalysis("101sub2", lines));
    EXPECT_FALSE(p.edsSegAnalysis("MandatoryObjects", lines));
    EXPECT_FALSE(p.edsSegAnalysis("1018", QStringList()));
    EXPECT_FALSE(p.edsSegAnalysis("", lines));
    // A section without any known key is not an object.
    EXPECT_FALSE(p.edsSegAnalysis("2000", QStringList{"Foo=1"}));
    QUserDictObj o;
    ASSERT_TRUE(p.dictObjGet(0x1018, 2, o));
    EXPECT_FALSE(o.isRoot);
    EXPECT_FALSE(p.rootObjGet(0x2000, o));
}

// A file that cannot be opened is a failure and changes nothing.
TEST(EdsParserTest, MissingFileFailsAndKeepsTheDictionary)
{
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("drive.eds")));
    const int objects = p.dictObjList.size();
    EXPECT_FALSE(p.loadFile(cotest::edsPath("no-such-file.eds")));
    EXPECT_EQ(p.dictObjList.size(), objects);
    EXPECT_EQ(p.deviceInfo.ProductName, "Sim Drive");
}

// A second load replaces the device: nothing of the first file remains, but
// the PDO records (the user's configuration) stay.
TEST(EdsParserTest, SecondLoadReplacesTheDevice)
{
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("drive.eds")));
    p.txPdoList[0].cobID = 0x181;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("cases_gbk.eds")));
    EXPECT_EQ(p.dictObjList.size(), 1);
    EXPECT_TRUE(p.deviceInfo.ProductName.isEmpty());
    EXPECT_TRUE(p.deviceInfo.VendorName.isEmpty());
    EXPECT_EQ(p.fileInfo.FileName, "gbk.eds");
    EXPECT_TRUE(p.fileInfo.CreatedBy.isEmpty());
    EXPECT_EQ(p.txPdoList[0].cobID, 0x181u);
}

TEST(EdsParserTest, LookupsOnTheDriveFile)
{
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("drive.eds")));
    QUserDictObj o;
    // objGet with sub-index 0 gives the root of a VAR.
    ASSERT_TRUE(p.objGet(0x6040, 0, o));
    EXPECT_TRUE(o.isRoot);
    EXPECT_EQ(o.ParameterName, "Controlword");
    // A VAR has no children, so dictObjGet never finds it.
    EXPECT_FALSE(p.dictObjGet(0x6040, 0, o));
    // objGet with a sub-index gives the sub-object, not the root.
    ASSERT_TRUE(p.objGet(0x1018, 1, o));
    EXPECT_FALSE(o.isRoot);
    EXPECT_EQ(o.ParameterName, "Vendor-ID");
    EXPECT_EQ(o.DefaultValue, 0x4D2);
    ASSERT_TRUE(p.dictObjLookup(0x1018, 0, true, o));
    EXPECT_EQ(o.childList.size(), 5);
    ASSERT_TRUE(p.dictObjLookup(0x1018, 4, false, o));
    EXPECT_EQ(o.DefaultValue, 0x12345678);
    // A failed lookup leaves the record alone.
    o.ParameterName = "kept";
    EXPECT_FALSE(p.objGet(0x5555, 0, o));
    EXPECT_EQ(o.ParameterName, "kept");
    EXPECT_EQ(p.deviceInfo.NrOfRXPDO, 4u);
    EXPECT_EQ(p.fileInfo.ModifiedBy, "Orvane");
}

TEST(EdsParserTest, AttributeSplit)
{
    struct Case {
        const char *line;
        bool ok;
        const char *key;
        const char *value;
    } cases[] = {
        {"A=1", true, "A", "1"},
        {"A=", true, "A", ""},
        {" A = 1 ", true, "A", "1"},
        {"A=1=2", false, "", ""},
        {"no equals", false, "", ""},
        {"=x", true, "", "x"},
    };
    for (const Case &c : cases) {
        QString k, v;
        EXPECT_EQ(QUserEdsParser::attributeGet(c.line, k, v), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(k, c.key);
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(EdsParserTest, TextBetween)
{
    int end = -5;
    QString out = "untouched";
    EXPECT_TRUE(QUserEdsParser::textBetween("ab[cd]ef[g]", 0, '[', ']', end, out));
    EXPECT_EQ(out, "cd");
    EXPECT_EQ(end, 5);
    EXPECT_TRUE(QUserEdsParser::textBetween("ab[cd]ef[g]", 6, '[', ']', end, out));
    EXPECT_EQ(out, "g");
    out = "untouched";
    end = -5;
    EXPECT_FALSE(QUserEdsParser::textBetween("ab[cd", 0, '[', ']', end, out));
    EXPECT_FALSE(QUserEdsParser::textBetween("abcd]", 0, '[', ']', end, out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(end, -5);
}

// A file of which nothing can be read is no EDS: the load fails and what
// was loaded before stays.
TEST(EdsParserTest, EmptyAndSectionlessFilesLoadNothing)
{
    TempWorkDir dir;
    ASSERT_TRUE(cotest::writeAll("empty.eds", ""));
    ASSERT_TRUE(cotest::writeAll("nosections.eds", "ParameterName=x\nObjectType=0x7\n"));
    ASSERT_TRUE(cotest::writeAll("listsonly.eds", "[MandatoryObjects]\nSupportedObjects=1\n1=0x1000\n"));
    ASSERT_TRUE(cotest::writeAll("one.eds", "[1000]\nParameterName=Device type\nObjectType=0x7\nDataType=0x7\n"));
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile("one.eds"));
    for (const char *name : {"empty.eds", "nosections.eds", "listsonly.eds"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(p.loadFile(QString::fromLatin1(name)));
        ASSERT_EQ(p.dictObjList.size(), 1);
        EXPECT_EQ(p.dictObjList[0].ParameterName, "Device type");
        EXPECT_EQ(p.loadReport.damaged, 0);
    }
}

// A configuration tool's DCF (hexadecimal flags, numbers with leading zeros
// and wider than 32 bits, bit-30 TPDO COB-IDs, ParameterValue, compact
// arrays) read by configparser with Python's own numbers, object by object.
TEST(EdsParserTest, ToolWrittenFileMatchesConfigparserNumbers)
{
    REQUIRE_PEER_MODULES("configparser", "json");
    const QString path = cotest::edsPath("tool_written.dcf");
    auto r = peer::run(peer::script("canopen_eds_numbers.py"), {path.toStdString()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const QJsonArray sections = QJsonDocument::fromJson(QByteArray::fromStdString(r.output)).array();
    ASSERT_FALSE(sections.isEmpty());

    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(path));
    int roots = 0;
    QMap<uint32_t, int> children;
    for (const QJsonValue &s : sections) {
        const QString name = s.toArray().at(0).toString();
        const QJsonObject keys = s.toArray().at(1).toObject();
        SCOPED_TRACE(name.toStdString());
        const uint32_t index = name.left(4).toUInt(nullptr, 16);
        QUserDictObj o;
        if (name.size() == 4) {
            ++roots;
            ASSERT_TRUE(p.rootObjGet(index, o));
        } else {
            ++children[index];
            ASSERT_TRUE(p.dictObjGet(index, name.mid(7).toUInt(nullptr, 16), o));
        }
        auto num = [&](const char *key) { return keys.value(key).toVariant().toLongLong(); };
        EXPECT_EQ(o.ParameterName, keys.value("ParameterName").toString());
        EXPECT_EQ(o.ObjectType, uint8_t(num("ObjectType")));
        EXPECT_EQ(o.DataType, uint16_t(num("DataType")));
        EXPECT_EQ(o.LowLimit, num("LowLimit"));
        EXPECT_EQ(o.HighLimit, num("HighLimit"));
        // A DCF's ParameterValue does not replace the default.
        EXPECT_EQ(o.DefaultValue, num("DefaultValue"));
        if (keys.contains("PDOMapping")) {
            EXPECT_EQ(o.PDOMapping, keys.value("PDOMapping").toBool());
        }
        if (keys.contains("AccessType")) {
            EXPECT_EQ(o.AccessType, keys.value("AccessType").toString());
        }
        // A compact array has no sub-object sections, and none is made up.
        if (keys.contains("CompactSubObj")) {
            EXPECT_TRUE(o.childList.isEmpty());
        }
    }
    EXPECT_EQ(p.dictObjList.size(), roots);
    for (const QUserDictObj &root : p.dictObjList)
        EXPECT_EQ(root.childList.size(), children.value(root.index)) << std::hex << root.index;

    // The cases the comparison is about, spelled out.
    QUserDictObj o;
    ASSERT_TRUE(p.rootObjGet(0x1000, o));
    EXPECT_FALSE(o.PDOMapping) << "PDOMapping=0x0";
    ASSERT_TRUE(p.rootObjGet(0x1001, o));
    EXPECT_TRUE(o.PDOMapping) << "PDOMapping=0x1";
    ASSERT_TRUE(p.rootObjGet(0x6402, o));
    EXPECT_FALSE(o.PDOMapping) << "PDOMapping=00";
    EXPECT_EQ(o.DefaultValue, 0x123456789) << "an UNSIGNED64 keeps its 64 bits";
    EXPECT_EQ(o.HighLimit, 0xFFFFFFFF) << "leading zeros do not count";
    ASSERT_TRUE(p.dictObjGet(0x6401, 1, o));
    EXPECT_EQ(o.LowLimit, -32768);
    EXPECT_EQ(o.HighLimit, 0x7FFF);
    ASSERT_TRUE(p.dictObjGet(0x1800, 1, o));
    EXPECT_EQ(o.DefaultValue, 0x40000185);
}

TEST(EdsParserTest, FlagsReadAsNumbers)
{
    struct Case {
        const char *text;
        bool flag;
    } cases[] = {
        {"0", false}, {"0x0", false}, {"0X00", false}, {"00", false}, {"0x0000000000", false},
        {"1", true},  {"0x1", true},  {"01", true},    {"true", true}, {"", true},
        {"0x100000000", false}, // its low 32 bits are 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(QUserEdsParser::flagParse(c.text), c.flag) << c.text;
}

// Limits and defaults are read as the object's data type reads them: the
// hexadecimal digits of a signed type are its two's complement (an
// INTEGER16 0x8000 is -32768, not 32768 above its maximum 32767), those of
// an unsigned type its bits; a decimal number stays as written. The
// CANopen peer (canopen-py, at development time) reads the same limits for
// INTEGER8/16/32/64, UNSIGNED32/64 and the decimal INTEGER16; it leaves the
// 24- to 56-bit types' limits unread, and its defaults of signed types in
// hexadecimal unsigned, where this reader takes the data type for the
// defaults as well.
TEST(EdsParserTest, LimitsAndDefaultsReadByTheDataType)
{
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("values.eds")));
    struct Case {
        uint32_t index;
        int64_t low, high, def;
    } const cases[] = {
        {0x2000, -128, 127, -2},
        {0x2001, -32768, 32767, -2},
        {0x2002, -8388608, 8388607, -2},
        {0x2003, INT32_MIN, INT32_MAX, -2},
        {0x2004, -(int64_t(1) << 39), (int64_t(1) << 39) - 1, -2},
        {0x2005, -(int64_t(1) << 47), (int64_t(1) << 47) - 1, -2},
        {0x2006, -(int64_t(1) << 55), (int64_t(1) << 55) - 1, -2},
        {0x2007, INT64_MIN, INT64_MAX, -2},
        {0x2008, 0, 0xFFFFFFFFll, 0xFFFFFFFEll},
        {0x2009, 0, -1 /* the 64 bits of 0xFFFFFFFFFFFFFFFF */, 0x123456789ll},
        {0x200A, -32768, 32767, -2},
        {0x200B, -32768, 32767, 0},
        {0x200C, 1, 255, 254},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::number(c.index, 16).toStdString());
        QUserDictObj o;
        ASSERT_TRUE(p.rootObjGet(c.index, o));
        EXPECT_EQ(o.LowLimit, c.low);
        EXPECT_EQ(o.HighLimit, c.high);
        EXPECT_EQ(o.DefaultValue, c.def);
        if (c.index != 0x2009) { // UNSIGNED64: its bits compare unsigned
            EXPECT_LE(o.LowLimit, o.HighLimit) << "the minimum is not above the maximum";
        }
    }
    // The attribute rows show the numbers so, the hexadecimal part as wide
    // as the type.
    auto row = [&](uint32_t index, const char *name) {
        QUserDictObj o;
        p.rootObjGet(index, o);
        QList<QStringList> rows;
        o.toString(rows);
        for (const QStringList &r : rows)
            if (r.value(0) == QLatin1String(name))
                return r.value(1);
        return QString();
    };
    EXPECT_EQ(row(0x2001, "LowLimit"), "-32768(0xFFFF8000)");
    EXPECT_EQ(row(0x2001, "HighLimit"), "32767(0x00007FFF)");
    EXPECT_EQ(row(0x2001, "DefaultValue"), "-2(0xFFFFFFFE)");
    EXPECT_EQ(row(0x2007, "LowLimit"), "-9223372036854775808(0x8000000000000000)");
    EXPECT_EQ(row(0x2004, "LowLimit"), "-549755813888(0x8000000000)");
    EXPECT_EQ(row(0x2008, "HighLimit"), "4294967295(0xFFFFFFFF)");
    EXPECT_EQ(row(0x2009, "HighLimit"), "18446744073709551615(0xFFFFFFFFFFFFFFFF)");
}

// Node-id formulas (CiA 306: "$NODEID" plus numbers, in any case and order,
// with or without blanks) keep their text and resolve for a node. The
// CANopen peer (canopen-py, node 5) resolves "$NODEID+0x180" to 389 and
// "$nodeid + 0x200" to 517.
TEST(EdsParserTest, NodeIdFormulasResolveForTheNode)
{
    struct Case {
        const char *text;
        int64_t node5, node127;
    } const cases[] = {
        {"$NODEID+0x180", 0x185, 0x1FF},
        {"$NODEID+384", 0x185, 0x1FF},
        {"0x180+$NODEID", 0x185, 0x1FF},
        {"$nodeid+0x180", 0x185, 0x1FF},
        {"$NodeId + 0x180", 0x185, 0x1FF},
        {"$nodeid + 0x200", 517, 0x27F},
        {"0x80000000+$NODEID+0x400", 0x80000405ll, 0x8000047Fll},
        {"$NODEID", 5, 127},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString formula;
        EXPECT_EQ(QUserEdsParser::valueParse(QString::fromLatin1(c.text), 7, &formula), c.node5 - 5);
        EXPECT_EQ(formula, QString::fromLatin1(c.text));
        QUserDictObj o;
        o.DataType = 7;
        o.DefaultValue = c.node5 - 5;
        o.DefaultValueFormula = formula;
        EXPECT_EQ(o.defaultValueFor(5), c.node5);
        EXPECT_EQ(o.defaultValueFor(127), c.node127);
        EXPECT_EQ(o.resolvedFor(5).DefaultValue, c.node5);
        EXPECT_TRUE(o.resolvedFor(5).DefaultValueFormula.isEmpty());
    }
    // Not numbers: 0, and no formula.
    for (const char *text : {"$NODE+1", "$NODEID+", "+$NODEID+1x", "NODEID+1", "$NODEID*2", ""}) {
        QString formula = QStringLiteral("x");
        EXPECT_EQ(QUserEdsParser::valueParse(QString::fromLatin1(text), 7, &formula), 0) << text;
        EXPECT_TRUE(formula.isEmpty()) << text;
    }

    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("values.eds")));
    QUserDictObj cob;
    ASSERT_TRUE(p.dictObjGet(0x1800, 1, cob));
    EXPECT_EQ(cob.defaultValueFor(5), 389);
    QUserDictObj o;
    ASSERT_TRUE(p.rootObjGet(0x2010, o));
    EXPECT_EQ(o.lowLimitFor(5), 0x185);
    EXPECT_EQ(o.highLimitFor(5), 0x185);
    EXPECT_EQ(o.defaultValueFor(6), 0x186);
    // The EDS page keeps the text and shows the value for the node.
    QList<QStringList> rows;
    ASSERT_TRUE(cob.toString(rows, 5));
    EXPECT_TRUE(rows.contains(QStringList{"DefaultValue", "$NODEID+0x180 = 389(0x00000185)"}));
    rows.clear();
    ASSERT_TRUE(cob.toString(rows));
    EXPECT_TRUE(rows.contains(QStringList{"DefaultValue", "$NODEID+0x180"}));
}

// Sections that could not be read are counted and the first is named; the
// other sections of an EDS are not. Each kind of damage on its own in a
// file that is otherwise whole.
TEST(EdsParserTest, DamagedSectionsAreCounted)
{
    TempWorkDir dir;
    const QString whole = QStringLiteral(
        "[FileInfo]\nFileName=x.eds\n\n[MandatoryObjects]\nSupportedObjects=1\n1=0x1000\n\n"
        "[1000]\nParameterName=Device type\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n\n"
        "[1018]\nParameterName=Identity\nObjectType=0x9\nSubNumber=2\n\n"
        "[1018sub0]\nParameterName=Count\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n\n"
        "[Comments]\nLines=1\nLine1=text\n\n");
    struct Case {
        const char *what;
        const char *extra; // put at the end of the file
        const char *first;
    } const cases[] = {
        {"a line that is no key=value", "[2000]\nParameterName=x\nDataType 0x0007\n", "2000"},
        {"a value with an equals sign", "[2000]\nParameterName=a=b\nDataType=0x0007\n", "2000"},
        {"no attribute the dictionary knows", "[2000]\nDenotation=x\n", "2000"},
        {"an object section without lines", "[2000]\n", "2000"},
        {"a sub-object before its object", "[2001sub1]\nParameterName=x\nDataType=0x0005\n", "2001sub1"},
        {"a sub-index that is no number", "[1018subX]\nParameterName=x\nDataType=0x0005\n", "1018subX"},
        {"a name too short", "[1018sub]\nParameterName=x\n", "1018sub"},
        {"an index wider than 16 bits", "[12345]\nParameterName=x\nDataType=0x0005\n", "12345"},
        {"letters too early", "[101sub2]\nParameterName=x\n", "101sub2"},
        {"a broken device line", "[DeviceInfo]\nVendorName=x\nbroken line\n", "DeviceInfo"},
    };
    QUserEdsParser p;
    ASSERT_TRUE(cotest::writeAll("whole.eds", whole.toUtf8()));
    ASSERT_TRUE(p.loadFile("whole.eds"));
    EXPECT_EQ(p.loadReport.damaged, 0);
    EXPECT_EQ(p.loadReport.sections, 6);
    const int extraLine = whole.count(QLatin1Char('\n')) + 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cotest::writeAll("damaged.eds", (whole + QString::fromLatin1(c.extra)).toUtf8()));
        ASSERT_TRUE(p.loadFile("damaged.eds"));
        EXPECT_EQ(p.loadReport.damaged, 1);
        EXPECT_EQ(p.loadReport.firstDamaged, QString::fromLatin1(c.first));
        EXPECT_EQ(p.loadReport.firstDamagedLine, extraLine);
        QUserDictObj o;
        EXPECT_TRUE(p.rootObjGet(0x1000, o)) << "the rest of the file loads";
    }
    // The hand-written cases: 1018sub2 before its object (line 15), the
    // short and the early names, the repeated [2000], the refused
    // ParameterName of 2001.
    ASSERT_TRUE(p.loadFile(cotest::edsPath("cases_lf.eds")));
    EXPECT_EQ(p.loadReport.damaged, 5);
    EXPECT_EQ(p.loadReport.firstDamaged, "1018sub2");
    EXPECT_EQ(p.loadReport.firstDamagedLine, 15);
    ASSERT_TRUE(p.loadFile(cotest::edsPath("drive.eds")));
    EXPECT_EQ(p.loadReport.damaged, 0);
}

// Values as editors write them. A REAL32 or REAL64 written as a decimal
// ("1.2", "-1e3", "7") is that value, kept as its IEEE bits (hexadecimal
// digits are the bits already); the attribute rows show the value and the
// bits. An object or sub-object without ObjectType is a VAR (CiA 306) and
// shows its attributes. The 24-bit integers take 3 bytes.
TEST(EdsParserTest, ValuesAsWritten)
{
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("as_written.eds")));
    auto rowsOf = [&](uint32_t index, int sub = -1) {
        QUserDictObj o;
        EXPECT_TRUE(sub < 0 ? p.rootObjGet(index, o) : p.objGet(index, uint32_t(sub), o));
        QList<QStringList> rows;
        EXPECT_TRUE(o.toString(rows)) << "no attributes shown";
        QMap<QString, QString> out;
        for (const QStringList &r : rows)
            out.insert(r.value(0), r.value(1));
        return out;
    };
    struct Case {
        uint32_t index;
        int sub;
        int64_t low, high, def;
        const char *lowText, *highText, *defText;
    } const cases[] = {
        {0x2100, -1, int32_t(0xC47A0000), 0x42C80000, 0x3F99999A, "-1000(0xC47A0000)", "100(0x42C80000)",
         "1.2(0x3F99999A)"},
        {0x2101, -1, int64_t(0xC08F400000000000ull), 0x7E37E43C8800759Cll, int64_t(0xC004000000000000ull),
         "-1000(0xC08F400000000000)", "1e+300(0x7E37E43C8800759C)", "-2.5(0xC004000000000000)"},
        {0x2102, -1, 0, 0x3DCCCCCD, 0x40E00000, "0(0x00000000)", "0.1(0x3DCCCCCD)", "7(0x40E00000)"},
        {0x2103, -1, 0, 0, 5, "0(0x00000000)", "0(0x00000000)", "5(0x00000005)"},
        {0x2104, -1, 0, 0, -2, "0(0x00000000)", "0(0x00000000)", "-2(0xFFFFFFFE)"},
        {0x2106, 1, 0, 0, -3, "0(0x00000000)", "0(0x00000000)", "-3(0xFFFFFFFD)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::asprintf("%04X sub %d", c.index, c.sub).toStdString());
        QUserDictObj o;
        ASSERT_TRUE(c.sub < 0 ? p.rootObjGet(c.index, o) : p.objGet(c.index, uint32_t(c.sub), o));
        EXPECT_EQ(o.ObjectType, 7);
        EXPECT_EQ(o.LowLimit, c.low);
        EXPECT_EQ(o.HighLimit, c.high);
        EXPECT_EQ(o.DefaultValue, c.def);
        const QMap<QString, QString> rows = rowsOf(c.index, c.sub);
        EXPECT_EQ(rows.value("ObjectType"), "VAR");
        EXPECT_EQ(rows.value("LowLimit"), c.lowText);
        EXPECT_EQ(rows.value("HighLimit"), c.highText);
        EXPECT_EQ(rows.value("DefaultValue"), c.defText);
    }
    // A record keeps its own type; its sub-objects without one are VARs.
    QUserDictObj rec;
    ASSERT_TRUE(p.rootObjGet(0x2106, rec));
    EXPECT_EQ(rec.ObjectType, 9);
    ASSERT_EQ(rec.childList.size(), 2);
    EXPECT_EQ(rec.childList[0].ObjectType, 7);

    // The 24-bit integers are 3 bytes wherever a size counts.
    for (uint32_t index : {0x2104u, 0x2105u}) {
        QUserDictObj o;
        ASSERT_TRUE(p.rootObjGet(index, o));
        EXPECT_EQ(o.dataTypeSize(), 3) << std::hex << index;
        EXPECT_EQ(o.mapBits(), 24) << std::hex << index;
    }
}

// REAL32 and REAL64 decimals at the ends of their range round to the nearest
// value of the type as IEEE 754 rounds, straight from the decimal: the
// largest REAL32 written with 8 or 9 digits is 0x7F7FFFFF (not infinity); a
// text just below the halfway point to 2^128 is still the largest (a read
// through a double would round it twice, to infinity); only a text that
// rounds beyond the largest finite value is the infinity of its sign, and
// "1e309" is the REAL64 infinity, never 0. Below the smallest subnormal is
// 0. None of them is damage. Python's struct packing agrees wherever it
// packs (it refuses the REAL32 overflows).
TEST(EdsParserTest, RealLimitsRoundAsIeee)
{
    struct Case {
        uint32_t index;
        const char *text; // as in real_limits.eds
        uint64_t bits;
        bool pythonPacks;
    } const cases[] = {
        {0x2200, "3.4028235e38", 0x7F7FFFFF, true},
        {0x2201, "3.40282347e+38", 0x7F7FFFFF, true},
        {0x2202, "-3.4028235E+38", 0xFF7FFFFF, true},
        {0x2203, "3.4028235677973366e38", 0x7F7FFFFF, false},
        {0x2204, "3.4028236e38", 0x7F800000, false},
        {0x2205, "-1e39", 0xFF800000, false},
        {0x2206, "1.17549435e-38", 0x00800000, true},
        {0x2207, "1.4e-45", 0x00000001, true},
        {0x2208, "1e-46", 0x00000000, true},
        {0x2209, "+0.1", 0x3DCCCCCD, true},
        {0x2210, "1e309", 0x7FF0000000000000, true},
        {0x2211, "-1e309", 0xFFF0000000000000, true},
        {0x2212, "1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF, true},
        {0x2213, "1.7976931348623158e+308", 0x7FEFFFFFFFFFFFFF, true},
        {0x2214, "4.9e-324", 0x0000000000000001, true},
        {0x2215, "1e-400", 0x0000000000000000, true},
    };
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile(cotest::edsPath("real_limits.eds")));
    EXPECT_EQ(p.loadReport.damaged, 0);
    std::vector<std::string> args;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QUserDictObj o;
        ASSERT_TRUE(p.rootObjGet(c.index, o));
        const bool single = QUserDictObj::dataTypeRealBits(o.DataType) == 32;
        // A REAL32's bits are kept as the signed 32-bit number they make.
        const uint64_t bits = single ? uint64_t(uint32_t(o.DefaultValue)) : uint64_t(o.DefaultValue);
        EXPECT_EQ(bits, c.bits) << std::hex << bits;
        int64_t typed = 0;
        ASSERT_TRUE(QUserDictObj::realBitsFromText(o.DataType, c.text, typed));
        EXPECT_EQ(typed, o.DefaultValue);
        args.push_back((single ? "32:" : "64:") + std::string(c.text));
    }

    REQUIRE_PEER_MODULES("struct");
    const peer::Result r = peer::run(peer::script("canopen_real_bits.py"), args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const QStringList packed = QString::fromStdString(r.output).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(packed.size(), int(std::size(cases))) << r.output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        if (!cases[i].pythonPacks) {
            EXPECT_EQ(packed[int(i)], "overflow");
            continue;
        }
        EXPECT_EQ(packed[int(i)].toULongLong(nullptr, 16), cases[i].bits);
    }
}

namespace {

// A file of one VAR object per text, [2000], [2001], ...: the key `key`
// written as each text, the data type `dataType`; returns the line of each
// key.
QVector<int> oneObjectPerText(const QString &path, const QStringList &texts, const char *key, const char *dataType)
{
    QString file = QStringLiteral("[FileInfo]\nFileName=t.eds\n\n");
    int line = 4;
    QVector<int> lines;
    for (int i = 0; i < texts.size(); ++i) {
        file += QStringLiteral("[%1]\nParameterName=v%2\nObjectType=0x7\nDataType=%3\nAccessType=rw\n")
                    .arg(0x2000 + i, 4, 16)
                    .arg(i)
                    .arg(QString::fromLatin1(dataType));
        file += QString::fromLatin1(key) + QLatin1Char('=') + texts[i] + QStringLiteral("\n\n");
        lines.append(line + 5);
        line += 7;
    }
    EXPECT_TRUE(cotest::writeAll(path, file.toUtf8()));
    return lines;
}

} // namespace

// Integer values as the python CANopen library reads them (its answers for
// a DefaultValue of node 5, taken at development time, are the expected
// values): a comment after " ;" is cut, $NODEID formulas with "+" and "-",
// hexadecimal, octal and binary with their prefixes, "_" between digits.
// What it does not read is counted with its line and keeps 0, never 0
// unsaid. Where this reader goes further the row says so; the limits are
// read by the same rule (the peer leaves formulas in limits unread).
TEST(EdsParserTest, IntegerValuesReadAsThePeerReadsThem)
{
    struct Case {
        const char *text;
        const char *dataType;
        int64_t node5;  // the value for node 5 (0 when counted)
        bool counted;
    } const cases[] = {
        // The peer reads them so.
        {"0x600 ; comment", "0x0007", 1536, false},
        {"12 ; twelve", "0x0007", 12, false},
        {"12\t; tab", "0x0007", 12, false},
        {"0x1 ; c ; d", "0x0007", 1, false},
        {"$NODEID+0x180", "0x0007", 389, false},
        {"$NODEID-1", "0x0007", 4, false},
        {"$NODEID - 1", "0x0007", 4, false},
        {"$NODEID + 0x180", "0x0007", 389, false},
        {"0x10+$NODEID", "0x0007", 21, false},
        {"$nodeid+1", "0x0007", 6, false},
        {"$NODEID+-1", "0x0007", 4, false},
        {"$NODEID+0o10", "0x0007", 13, false},
        {"0o17", "0x0007", 15, false},
        {"0O17", "0x0007", 15, false},
        {"0b101", "0x0007", 5, false},
        {"1_000", "0x0007", 1000, false},
        {"0x_1f", "0x0007", 31, false},
        {"0X1A", "0x0007", 26, false},
        {"00", "0x0007", 0, false},
        {"0_0", "0x0007", 0, false},
        {"+5", "0x0004", 5, false},
        {"- 5", "0x0004", -5, false},
        {"-0x10", "0x0004", -16, false},
        {"-0", "0x0004", 0, false},
        // The peer reads none of them: counted.
        {"abc", "0x0007", 0, true},
        {"010", "0x0007", 0, true},
        {"0010", "0x0007", 0, true},
        {"08", "0x0007", 0, true},
        {"-010", "0x0004", 0, true},
        {"12;x", "0x0007", 0, true},
        {"0x600;c", "0x0007", 0, true},
        {"12 # x", "0x0007", 0, true},
        {"0x", "0x0007", 0, true},
        {"1e3", "0x0007", 0, true},
        {"0x1__f", "0x0007", 0, true},
        {"1_", "0x0007", 0, true},
        {"_1", "0x0007", 0, true},
        {"0x-1", "0x0007", 0, true},
        {"0x+1", "0x0007", 0, true},
        {"$NODEID*2", "0x0007", 0, true},
        {"$NODEID+010", "0x0007", 0, true},
        // Beyond 64 bits, which no object holds (the peer keeps the big
        // number): counted.
        {"99999999999999999999", "0x001B", 0, true},
        // The ends of INTEGER64: one below its least value is no 64-bit
        // number (the peer keeps the big negative number), counted.
        {"-9223372036854775808", "0x0015", INT64_MIN, false},
        {"-9223372036854775809", "0x0015", 0, true},
        {"9223372036854775807", "0x0015", INT64_MAX, false},
        // The peer's default joins "1 000" to 1000, its limits refuse it:
        // blanks inside a number are damage here.
        {"1 000", "0x0007", 0, true},
        // No value, as with the peer: not damage.
        {"", "0x0007", 0, false},
        // This reader goes further: $NODEID alone, more than two terms, a
        // number before "-$NODEID" (the peer reads none of them).
        {"$NODEID", "0x0007", 5, false},
        {"$NODEID+1+2", "0x0007", 8, false},
        {"0x200-$NODEID", "0x0007", 507, false},
        // A string's value is text, not a number: never damage.
        {"abc", "0x0009", 0, false},
    };
    TempWorkDir dir;
    QStringList texts;
    for (const Case &c : cases)
        texts << QString::fromUtf8(c.text);
    for (const char *key : {"DefaultValue", "LowLimit", "HighLimit"}) {
        SCOPED_TRACE(key);
        // One data type per file run: the cases of each type in one file.
        QVector<int> lines(int(std::size(cases)), 0);
        QUserEdsParser p;
        for (const char *type : {"0x0007", "0x0004", "0x001B", "0x0015", "0x0009"}) {
            QStringList some;
            QVector<int> which;
            for (int i = 0; i < int(std::size(cases)); ++i) {
                if (qstrcmp(cases[i].dataType, type) == 0) {
                    some << texts[i];
                    which << i;
                }
            }
            const QVector<int> at = oneObjectPerText("values.eds", some, key, type);
            ASSERT_TRUE(p.loadFile("values.eds"));
            for (int j = 0; j < which.size(); ++j) {
                const Case &c = cases[which[j]];
                SCOPED_TRACE(c.text);
                QUserDictObj o;
                ASSERT_TRUE(p.rootObjGet(0x2000 + uint32_t(j), o));
                const int64_t v = qstrcmp(key, "DefaultValue") == 0 ? o.defaultValueFor(5)
                                  : qstrcmp(key, "LowLimit") == 0   ? o.lowLimitFor(5)
                                                                    : o.highLimitFor(5);
                EXPECT_EQ(v, c.node5);
                EXPECT_EQ(p.loadReport.damagedLines.contains(at[j]), c.counted) << "line " << at[j];
            }
        }
    }
}

// The codes and counts of an object by the same grammar, with a comment cut;
// a code that is no number, a data type outside 16 bits and an object
// type CiA 306 does not define are counted (the python CANopen library
// refuses such files whole).
TEST(EdsParserTest, CodesReadByTheSameGrammar)
{
    struct Case {
        const char *key;
        const char *text;
        uint32_t value;
        bool counted;
    } const cases[] = {
        {"DataType", "0x0007 ; u32", 7, false},
        {"DataType", "7", 7, false},
        {"DataType", "0o7", 7, false},
        {"DataType", "abc", 0, true},
        {"DataType", "0007", 0, true},
        {"DataType", "-0x10", 0xFFF0, true},
        {"DataType", "0x10000", 0, true},
        {"DataType", "", 0, true},
        {"DataType", "$NODEID", 0, true},
        {"ObjectType", "0x7 ; var", 7, false},
        {"ObjectType", "0x9", 9, false},
        {"ObjectType", "12", 12, true},
        {"ObjectType", "abc", 0, true},
        {"SubNumber", "0x2 ; two", 2, false},
        {"SubNumber", "3", 3, false},
        {"SubNumber", "-1", 0, true},
        {"SubNumber", "two", 0, true},
        {"ObjFlags", "0x1 ; flag", 1, false},
        {"ObjFlags", "1 0", 0, true},
    };
    TempWorkDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        QString file = QStringLiteral("[2000]\nParameterName=x\nAccessType=rw\n");
        const QString key = QString::fromLatin1(c.key);
        if (key != QLatin1String("ObjectType"))
            file += QStringLiteral("ObjectType=0x7\n");
        if (key != QLatin1String("DataType"))
            file += QStringLiteral("DataType=0x0007\n");
        const int line = file.count(QLatin1Char('\n')) + 1;
        file += key + QLatin1Char('=') + QString::fromUtf8(c.text) + QLatin1Char('\n');
        ASSERT_TRUE(cotest::writeAll("codes.eds", file.toUtf8()));
        QUserEdsParser p;
        ASSERT_TRUE(p.loadFile("codes.eds"));
        QUserDictObj o;
        ASSERT_TRUE(p.rootObjGet(0x2000, o));
        const uint32_t got = key == QLatin1String("DataType")     ? o.DataType
                             : key == QLatin1String("ObjectType") ? o.ObjectType
                             : key == QLatin1String("SubNumber")  ? o.SubNumber
                                                                  : o.ObjFlags;
        EXPECT_EQ(got, c.value);
        EXPECT_EQ(p.loadReport.damagedLines, c.counted ? QList<int>{line} : QList<int>{});
        EXPECT_EQ(p.loadReport.damaged, c.counted ? 1 : 0);
    }
}

// A header without "]" is damage with its line, and its keys do not pour
// into the section before. A key or section given twice is counted (the
// python CANopen library refuses such a file whole); the later copy is kept,
// whole. A header may carry a comment; "#" lines are comments.
TEST(EdsParserTest, BrokenHeadersAndRepeatsAreCounted)
{
    TempWorkDir dir;
    const char *text =
        "[FileInfo]\n"                  // 1
        "FileName=first.eds\n"          // 2
        "CreatedBy=someone\n"           // 3
        "\n"                            // 4
        "[2000]\n"                      // 5
        "ParameterName=Kept\n"          // 6
        "ObjectType=0x7\n"              // 7
        "DataType=0x0007\n"             // 8
        "DefaultValue=1\n"              // 9
        "\n"                            // 10
        "[2001\n"                       // 11  broken
        "ParameterName=Broken\n"        // 12
        "DefaultValue=2\n"              // 13
        "\n"                            // 14
        "[2002]\n"                      // 15
        "ParameterName=Rec\n"           // 16
        "ObjectType=0x9\n"              // 17
        "\n"                            // 18
        "[2002sub1]\n"                  // 19
        "ParameterName=first copy\n"    // 20
        "DataType=0x0007\n"             // 21
        "DefaultValue=3\n"              // 22
        "DefaultValue=4\n"              // 23  repeated key
        "\n"                            // 24
        "[2002SUB1]\n"                  // 25  repeated sub-object
        "ParameterName=second copy\n"   // 26
        "DataType=0x0006\n"             // 27
        "\n"                            // 28
        "[2003] ; a comment\n"          // 29
        "# a comment line\n"            // 30
        "ParameterName=Commented\n"     // 31
        "DataType=0x0005\n"             // 32
        "\n"                            // 33
        "[FileInfo]\n"                  // 34  repeated section
        "FileName=second.eds\n";        // 35
    ASSERT_TRUE(cotest::writeAll("repeats.eds", text));
    QUserEdsParser p;
    ASSERT_TRUE(p.loadFile("repeats.eds"));
    EXPECT_EQ(p.loadReport.damagedLines, QList<int>({11, 23, 25, 34}));
    EXPECT_EQ(p.loadReport.damaged, 4);
    EXPECT_EQ(p.loadReport.firstDamaged, "2001");
    EXPECT_EQ(p.loadReport.firstDamagedLine, 11);

    QUserDictObj o;
    ASSERT_TRUE(p.rootObjGet(0x2000, o));
    EXPECT_EQ(o.ParameterName, "Kept") << "the broken section's keys went into [2000]";
    EXPECT_EQ(o.DefaultValue, 1);
    EXPECT_FALSE(p.rootObjGet(0x2001, o));
    ASSERT_TRUE(p.rootObjGet(0x2002, o));
    ASSERT_EQ(o.childList.size(), 1) << "one sub-index, one record";
    EXPECT_EQ(o.childList[0].ParameterName, "second copy");
    EXPECT_EQ(o.childList[0].DataType, 6);
    EXPECT_EQ(o.childList[0].DefaultValue, 0) << "the later copy is kept whole";
    ASSERT_TRUE(p.rootObjGet(0x2003, o));
    EXPECT_EQ(o.ParameterName, "Commented");
    EXPECT_EQ(o.DataType, 5);
    EXPECT_EQ(p.fileInfo.FileName, "second.eds");
    EXPECT_TRUE(p.fileInfo.CreatedBy.isEmpty()) << "the later [FileInfo] is kept whole";

    // The later value of a repeated key.
    ASSERT_TRUE(cotest::writeAll("key.eds", "[2000]\nParameterName=x\nDataType=0x0007\nDefaultValue=3\nDefaultValue=4\n"));
    ASSERT_TRUE(p.loadFile("key.eds"));
    ASSERT_TRUE(p.rootObjGet(0x2000, o));
    EXPECT_EQ(o.DefaultValue, 4);
    EXPECT_EQ(p.loadReport.damagedLines, QList<int>({5}));
}

// A section header that lost its "[" ("2000]") is no line of the section
// before it: the python CANopen library refuses such a file whole (its
// configparser finds a line that is no "key=value", or a key given twice),
// and here the header's line is counted as damaged, with the section it
// would have opened (its lines go nowhere, as under a header without "]");
// the section before it, an object's or one the dictionary does not read,
// keeps what it holds, and the rest of the file loads as written.
TEST(EdsParserTest, HeaderWithoutItsOpeningBracketIsCounted)
{
    TempWorkDir dir;
    const char *before[] = {
        "[1000]\nParameterName=Device type\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\nDefaultValue=0x191\n",
        "[1000]\nParameterName=Device type\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\nDefaultValue=0x191\n"
        "\n[MandatoryObjects]\nSupportedObjects=1\n1=0x1000\n",
    };
    for (const char *head : before) {
        SCOPED_TRACE(head);
        const QString text = QStringLiteral("[FileInfo]\nFileName=x.eds\n\n") + QString::fromLatin1(head)
            + QStringLiteral("2000]\nParameterName=Manufacturer byte\nObjectType=0x7\nDataType=0x0005\n"
                             "DefaultValue=3\n\n[2001]\nParameterName=Other\nDataType=0x0005\nDefaultValue=4\n");
        const int line = text.left(text.indexOf(QStringLiteral("2000]"))).count(QLatin1Char('\n')) + 1;
        ASSERT_TRUE(cotest::writeAll("lost.eds", text.toUtf8()));
        QUserEdsParser p;
        ASSERT_TRUE(p.loadFile("lost.eds"));
        EXPECT_EQ(p.loadReport.damagedLines, QList<int>({line}));
        EXPECT_EQ(p.loadReport.damaged, 1);
        EXPECT_EQ(p.loadReport.firstDamaged, "2000");
        EXPECT_EQ(p.loadReport.firstDamagedLine, line);
        QUserDictObj o;
        ASSERT_TRUE(p.rootObjGet(0x1000, o));
        EXPECT_EQ(o.ParameterName, "Device type") << "the lost section's keys went into [1000]";
        EXPECT_EQ(o.DataType, 7);
        EXPECT_EQ(o.DefaultValue, 0x191);
        EXPECT_FALSE(p.rootObjGet(0x2000, o));
        ASSERT_TRUE(p.rootObjGet(0x2001, o));
        EXPECT_EQ(o.DefaultValue, 4);
    }

    // A value of a key that merely ends in "]" is a value.
    QUserEdsParser p;
    ASSERT_TRUE(cotest::writeAll("value.eds", "[2000]\nParameterName=a [b]\nDataType=0x0005\n"));
    ASSERT_TRUE(p.loadFile("value.eds"));
    EXPECT_EQ(p.loadReport.damaged, 0);
    QUserDictObj o;
    ASSERT_TRUE(p.rootObjGet(0x2000, o));
    EXPECT_EQ(o.ParameterName, "a [b]");
}

// A header whose bracket is typed twice ("[[2000]", "[2000]]", "[[2000")
// names its section all the same: the object is read where the header says
// (a header without its "]" is still counted).
TEST(EdsParserTest, ABracketTypedTwiceOrAloneLosesNoObject)
{
    TempWorkDir dir;
    const QString object = QStringLiteral("ParameterName=Manufacturer byte\nObjectType=0x7\nDataType=0x0005\nDefaultValue=3\n");
    const QString next = QStringLiteral("\n[2001]\nParameterName=Other\nDataType=0x0005\nDefaultValue=4\n");
    const struct {
        const char *label;
        QString text;
        int damaged;
        QString firstDamaged;
        QList<int> damagedLines;
        bool objectRead;
    } cases[] = {
        {"[[2000]", QStringLiteral("[FileInfo]\nFileName=x.eds\n\n[[2000]\n") + object + next, 0, QString(), {}, true},
        {"[2000]]", QStringLiteral("[FileInfo]\nFileName=x.eds\n\n[2000]]\n") + object + next, 0, QString(), {}, true},
        {"[ [2000] ]", QStringLiteral("[FileInfo]\nFileName=x.eds\n\n[ [2000] ]\n") + object + next, 0, QString(), {}, true},
        {"[[2000 without its ]", QStringLiteral("[FileInfo]\nFileName=x.eds\n\n[[2000\n") + object + next, 1, "2000", {4},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(cotest::writeAll("brackets.eds", c.text.toUtf8()));
        QUserEdsParser p;
        ASSERT_TRUE(p.loadFile("brackets.eds"));
        EXPECT_EQ(p.loadReport.damaged, c.damaged);
        EXPECT_EQ(p.loadReport.damagedLines, c.damagedLines);
        if (c.damaged) {
            EXPECT_EQ(p.loadReport.firstDamaged, c.firstDamaged);
        }
        QUserDictObj o;
        ASSERT_EQ(p.rootObjGet(0x2000, o), c.objectRead);
        if (c.objectRead) {
            EXPECT_EQ(o.ParameterName, "Manufacturer byte");
            EXPECT_EQ(o.DataType, 5);
            EXPECT_EQ(o.DefaultValue, 3);
        }
        ASSERT_TRUE(p.rootObjGet(0x2001, o));
        EXPECT_EQ(o.DefaultValue, 4);
        EXPECT_EQ(p.fileInfo.FileName, "x.eds");
    }
}

// A "]" alone is a header whose name was lost. It begins a section of no
// name: the header and each line under it are counted with their line, and
// none of its keys reaches the object above it (the python CANopen library's
// configparser refuses such a file whole: "]" is no "key=value", and the
// lost object's ParameterName is a key given twice in the section above).
TEST(EdsParserTest, AHeaderWhoseNameWasLostTakesNothingFromTheObjectAbove)
{
    TempWorkDir dir;
    const QString head = QStringLiteral("[FileInfo]\nFileName=x.eds\n\n");  // lines 1-3
    const QString next = QStringLiteral("\n[2001]\nParameterName=Other\nDataType=0x0005\nDefaultValue=4\n");
    struct Kept
    {
        uint32_t index;
        uint32_t subIndex;
        const char *name;
        int64_t value;
    };
    const struct {
        const char *label;
        QString text;
        QList<int> damagedLines;
        QList<Kept> kept;
        QStringList objects; // index/number of sub-objects, in file order
    } cases[] = {
        {"lost [2000] below [1000]",
         head
             + QStringLiteral("[1000]\nParameterName=Device type\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
                              "DefaultValue=0x191\n\n]\nParameterName=o2000\nObjectType=0x7\nDataType=0x0007\n"
                              "AccessType=rw\nDefaultValue=7\n")
             + next,
         {11, 12, 13, 14, 15, 16},
         {{0x1000, 0, "Device type", 0x191}},
         {"1000/0", "2001/0"}},
        {"lost [1018sub2] below [1018sub1]",
         head
             + QStringLiteral("[1018]\nParameterName=Identity\nObjectType=0x9\nSubNumber=2\n\n[1018sub1]\n"
                              "ParameterName=Vendor-ID\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
                              "DefaultValue=0x1234\n; the product code\n]\nParameterName=Product code\n"
                              "ObjectType=0x7\nDataType=0x0007\nAccessType=ro\nDefaultValue=0x99\n")
             + next,
         {16, 17, 18, 19, 20, 21},
         {{0x1018, 1, "Vendor-ID", 0x1234}},
         {"1018/1", "2001/0"}},
        {"] inside [2000]: the lines after it are lost, not the section's",
         head
             + QStringLiteral("[2000]\nParameterName=Manufacturer byte\n]\nObjectType=0x7\nDataType=0x0005\n"
                              "DefaultValue=3\n")
             + next,
         // [2000] keeps its name but lost its DataType: marked with its header.
         {4, 6, 7, 8, 9},
         {{0x2000, 0, "Manufacturer byte", 0}},
         {"2000/0", "2001/0"}},
        {"] before the first header", QStringLiteral("]\n") + head + QStringLiteral("[2000]\nParameterName=Manufacturer byte\n"
                                                                                    "DataType=0x0005\nDefaultValue=3\n") + next,
         {1},
         {{0x2000, 0, "Manufacturer byte", 3}},
         {"2000/0", "2001/0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(cotest::writeAll("lost.eds", c.text.toUtf8()));
        QUserEdsParser p;
        ASSERT_TRUE(p.loadFile("lost.eds"));
        EXPECT_EQ(p.loadReport.damagedLines, c.damagedLines);
        const bool objectAboveMarked = c.damagedLines.first() == 4;
        EXPECT_EQ(p.loadReport.damaged, objectAboveMarked ? 2 : 1);
        if (objectAboveMarked) {
            EXPECT_EQ(p.loadReport.firstDamaged, QStringLiteral("2000"));
        } else {
            EXPECT_EQ(p.loadReport.firstDamaged, QString()) << "the section has no name";
        }
        EXPECT_EQ(p.loadReport.firstDamagedLine, c.damagedLines.first());
        for (const Kept &k : c.kept) {
            QUserDictObj o;
            ASSERT_TRUE(p.objGet(k.index, k.subIndex, o)) << std::hex << k.index << " sub " << k.subIndex;
            EXPECT_EQ(o.ParameterName, k.name);
            EXPECT_EQ(o.DefaultValue, k.value);
        }
        QStringList order;
        for (const QUserDictObj &o : p.dictObjList)
            order << QString::number(o.index, 16) + QLatin1Char('/') + QString::number(o.childList.size());
        EXPECT_EQ(order, c.objects);
        QUserDictObj o;
        ASSERT_TRUE(p.rootObjGet(0x2001, o));
        EXPECT_EQ(o.DefaultValue, 4);
        EXPECT_EQ(p.fileInfo.FileName, "x.eds");
    }
}

// "[]" and "[ ]" name no section, as a "]" alone: the header and each key
// under it are counted with their line, the load says so, and the objects
// around it are read whole. (configparser refuses "[]" as no key=value line
// and reads "[ ]" as a section named " ".)
TEST(EdsParserTest, EmptyHeadersAreHeadersWhoseNameWasLost)
{
    TempWorkDir dir;
    const QString head = QStringLiteral("[FileInfo]\nFileName=x.eds\n\n[2000]\nParameterName=Manufacturer byte\n"
                                        "DataType=0x0005\nDefaultValue=3\n\n"); // lines 1-8
    const QString lost = QStringLiteral("ParameterName=Lost\nDataType=0x0005\nDefaultValue=9\n"); // lines 10-12
    const QString next = QStringLiteral("\n[2001]\nParameterName=Other\nDataType=0x0005\nDefaultValue=4\n");
    for (const char *header : {"[]", "[ ]", "[\t]", "[ [] ]"}) {
        SCOPED_TRACE(header);
        const QString text = head + QString::fromLatin1(header) + QLatin1Char('\n') + lost + next;
        ASSERT_TRUE(cotest::writeAll("empty.eds", text.toUtf8()));
        QUserEdsParser p;
        ASSERT_TRUE(p.loadFile("empty.eds"));
        EXPECT_EQ(p.loadReport.damaged, 1);
        EXPECT_EQ(p.loadReport.firstDamaged, QString());
        EXPECT_EQ(p.loadReport.firstDamagedLine, 9);
        EXPECT_EQ(p.loadReport.damagedLines, QList<int>({9, 10, 11, 12}));
        QUserDictObj o;
        ASSERT_TRUE(p.rootObjGet(0x2000, o));
        EXPECT_EQ(o.DefaultValue, 3);
        EXPECT_EQ(o.ParameterName, "Manufacturer byte");
        ASSERT_TRUE(p.rootObjGet(0x2001, o));
        EXPECT_EQ(o.DefaultValue, 4);
        EXPECT_EQ(p.dictObjList.size(), 2);
    }
}

// Bytes that are no UTF-8: lone bytes above ASCII are code page 1252 (GBK
// would pair each with the ASCII letter after it: "Gerätetyp" would read
// "Ger鋞etyp"); pairs are GBK. Where code page 1252 reads a run of a file
// read as GBK too, its first line is told. (The python CANopen library opens
// the file as UTF-8 and refuses a code page 1252 one.)
TEST(EdsParserTest, Cp1252TextIsReadOrItsDoubtTold)
{
    TempWorkDir dir;
    const struct {
        const char *label;
        QByteArray description;
        QByteArray name;
        const char *encoding;
        QString expectDescription;
        QString expectName;
        int doubtLine;
    } cases[] = {
        {"code page 1252 letters", "Ger\xE4tetyp", "Gr\xF6\xDF" "e \xB0" "C", "CP1252",
         QString::fromUtf8("Gerätetyp"), QString::fromUtf8("Größe °C"), 0},
        {"two code page 1252 letters alone: GBK reads them too", "Geraet", "B\xE4\xE4r", "GB18030",
         QStringLiteral("Geraet"), QString(), 6},
        {"GBK", "\xD6\xD0\xCE\xC4\xCB\xB5\xC3\xF7", "\xC9\xE8\xB1\xB8\xC0\xE0\xD0\xCD", "GB18030",
         QString::fromUtf8("中文说明"), QString::fromUtf8("设备类型"), 0},
        {"GBK with a lone byte", "\xD6\xD0\xCE\xC4", "Ger\xE4tetyp", "GB18030", QString::fromUtf8("中文"),
         QString(), 6},
        {"UTF-8", "Ger\xC3\xA4tetyp", "\xE8\xAE\xBE\xE5\xA4\x87", "UTF-8", QString::fromUtf8("Gerätetyp"),
         QString::fromUtf8("设备"), 0},
        // Characters of GBK beyond GB2312 whose second byte is ASCII stand
        // as no code page 1252 word does ("錯誤" is "åeÕ`", "關閉" "êPé]"):
        // GBK, alone and among other Chinese, with no doubt.
        {"traditional names alone", "x", "\xE5\x65\xD5\x60",
         "GB18030", QStringLiteral("x"), QString::fromUtf8("錯誤"), 0},
        {"traditional names alone, a second one", "\xEA\x50\xE9\x5D", "\xE5\x65\xD5\x60", "GB18030",
         QString::fromUtf8("關閉"), QString::fromUtf8("錯誤"), 0},
        {"traditional names among GB2312 Chinese", "\xD6\xD0\xCE\xC4", "\xF1\x52\xDF\x5F\xCB\xD9\xB6\xC8",
         "GB18030", QString::fromUtf8("中文"), QString::fromUtf8("馬達速度"), 0},
        // French words whose accented letters stand as GBK pairs would
        // ("générale" E9 6E E9 72) stay code page 1252.
        {"code page 1252 letters that pair as GBK", "g\xE9n\xE9rale", "Vitesse \xE9lev\xE9" "e", "CP1252",
         QString::fromUtf8("générale"), QString::fromUtf8("Vitesse élevée"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray bytes = QByteArray("[FileInfo]\nFileName=x.eds\nDescription=") + c.description
                                 + "\n\n[1000]\nParameterName=" + c.name
                                 + "\nObjectType=0x7\nDataType=0x0007\nDefaultValue=0x191\n";
        ASSERT_TRUE(cotest::writeAll("enc.eds", bytes));
        QUserEdsParser p;
        ASSERT_TRUE(p.loadFile("enc.eds"));
        EXPECT_EQ(p.loadReport.encoding, QString::fromLatin1(c.encoding));
        EXPECT_EQ(p.loadReport.encodingDoubtLine, c.doubtLine);
        EXPECT_EQ(p.fileInfo.Description, c.expectDescription);
        QUserDictObj o;
        ASSERT_TRUE(p.rootObjGet(0x1000, o));
        if (!c.expectName.isNull()) {
            EXPECT_EQ(o.ParameterName, c.expectName);
        }
        EXPECT_EQ(o.DefaultValue, 0x191);
        EXPECT_EQ(p.loadReport.damaged, 0);
    }
}

// A VAR without its DataType has no type to read its values by: it is kept
// and marked with its header's line. An array, a record and a domain need
// none. (The python CANopen library refuses a VAR without DataType with the
// whole file.)
TEST(EdsParserTest, AVarWithoutDataTypeIsMarked)
{
    TempWorkDir dir;
    const struct {
        const char *label;
        QString object;
        bool marked;
    } cases[] = {
        {"VAR stated", QStringLiteral("ParameterName=P\nObjectType=0x7\nDefaultValue=3\n"), true},
        {"VAR implied", QStringLiteral("ParameterName=P\nDefaultValue=3\n"), true},
        {"VAR with its type", QStringLiteral("ParameterName=P\nObjectType=0x7\nDataType=0x0005\nDefaultValue=3\n"), false},
        {"DOMAIN", QStringLiteral("ParameterName=P\nObjectType=0x2\n"), false},
        {"RECORD", QStringLiteral("ParameterName=P\nObjectType=0x9\nSubNumber=0\n"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString text = QStringLiteral("[FileInfo]\nFileName=x.eds\n\n[2000]\n") + c.object
                             + QStringLiteral("\n[2001]\nParameterName=Other\nDataType=0x0005\nDefaultValue=4\n");
        ASSERT_TRUE(cotest::writeAll("var.eds", text.toUtf8()));
        QUserEdsParser p;
        ASSERT_TRUE(p.loadFile("var.eds"));
        EXPECT_EQ(p.loadReport.damaged, c.marked ? 1 : 0);
        EXPECT_EQ(p.loadReport.damagedLines, c.marked ? QList<int>({4}) : QList<int>());
        if (c.marked) {
            EXPECT_EQ(p.loadReport.firstDamaged, QStringLiteral("2000"));
        }
        QUserDictObj o;
        EXPECT_TRUE(p.rootObjGet(0x2000, o)) << "the object is kept";
    }
}

// Traditional names in GBK, every word of the list, alone in the file and
// among GB2312 Chinese: read as written, with no doubt (e97bf8f read them
// so, GB18030 for every file that is no UTF-8; f946623 took those whose
// only bytes above ASCII stand alone, "錯誤" E5 65 D5 60, for code page
// 1252, and told a false doubt for others among Chinese). Beside them,
// code page 1252 names ("générale", "Größe °C") stay code page 1252.
TEST(EdsParserTest, TraditionalNamesWithAnAsciiSecondByteReadAsGbk)
{
    TempWorkDir dir;
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    ASSERT_NE(gbk, nullptr);
    int words = 0;
    for (const char *word : testwords::kTraditional) {
        const QString name = QString::fromUtf8(word);
        const QByteArray g = gbk->fromUnicode(name);
        // The words with such a character; and of them, those every pair of
        // which is a code page 1252 letter and an ASCII letter as words hold
        // them ("韌體" ED 67 F3 77 is "ígów") read as that word, untold: the
        // one shape both read as text with nothing to tell them apart.
        bool asciiTrail = false, latinShape = true;
        for (int k = 0; k + 1 < g.size(); k += 2) {
            const uchar lead = uchar(g[k]), t = uchar(g[k + 1]);
            asciiTrail = asciiTrail || t < 0x80;
            latinShape = latinShape && t < 0x80 && lead >= 0xC0 && lead != 0xD7 && lead != 0xF7
                         && QChar(t).isLetter() && !(lead >= 0xDF && QChar(t).isUpper());
        }
        if (!asciiTrail)
            continue;
        for (bool amongChinese : {false, true}) {
            SCOPED_TRACE(std::string(word) + (amongChinese ? ", among Chinese" : ""));
            const QString description = amongChinese ? QString::fromUtf8("中文说明") : QStringLiteral("x");
            const QByteArray bytes = QByteArray("[FileInfo]\nFileName=x.eds\nDescription=") + gbk->fromUnicode(description)
                                     + "\n\n[1000]\nParameterName=" + gbk->fromUnicode(name)
                                     + "\nObjectType=0x7\nDataType=0x0007\n";
            ASSERT_TRUE(cotest::writeAll("trad.eds", bytes));
            QUserEdsParser p;
            ASSERT_TRUE(p.loadFile("trad.eds"));
            QUserDictObj o;
            ASSERT_TRUE(p.rootObjGet(0x1000, o));
            if (latinShape && !amongChinese) {
                EXPECT_EQ(p.loadReport.encoding, QStringLiteral("CP1252"));
                continue;
            }
            EXPECT_EQ(o.ParameterName, name);
            EXPECT_EQ(p.fileInfo.Description, description);
            // Among Chinese, such a word's code page 1252 reading is told.
            EXPECT_EQ(p.loadReport.encodingDoubtLine, latinShape ? 6 : 0);
        }
        ++words;
    }
    EXPECT_GT(words, 45);
    for (const char *latin : {"g\xE9n\xE9rale", "Gr\xF6\xDF" "e \xB0" "C", "Ger\xE4tetyp", "Vitesse \xE9lev\xE9" "e"}) {
        SCOPED_TRACE(latin);
        EdsTextEncoding how;
        QUserEdsParser::textDecode(QByteArray("ParameterName=") + latin + "\n", &how);
        EXPECT_EQ(how.name, QStringLiteral("CP1252"));
        EXPECT_EQ(how.doubtLine, 0);
    }
}
