// The channel settings files of the CAN FD and classic dialogs: exact lines,
// round trips, rejected lines and what a reopened dialog recovers.

#include "devtools/QUserFd2Settings.h"
#include "devtools/QUserUsbcan2Settings.h"

#include "tests/support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Returns an empty array when the file cannot be opened, so a file that was never written compares
// as empty here instead of failing inside the helper.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The "setting" subdirectory may not exist yet, so the parent path is created first. ASSERT_TRUE
// in a void helper leaves only this helper, not the calling test.
void writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// fdSupport is set before modelDefaultsSet runs. The saved FDSUPPORT_0 line for TRNA702 below
// shows that the defaults leave this value as it was given.
QUserFd2Settings fdFor(const QString &type, bool fdSupport = true)
{
    QUserFd2Settings s;
    s.fdSupport = fdSupport ? "1" : "0";
    s.modelDefaultsSet(type);
    return s;
}

} // namespace

// Paths in these tests are relative ("setting/...", "./USBCAN2Set.ini"), so they resolve against
// the working directory in force while the WorkDirTest fixture runs.
class FdSettingsFile : public WorkDirTest {};

TEST_F(FdSettingsFile, DefaultLinesPerModelClock)
{
    QUserFd2Settings s60 = fdFor("TRNB701");
    EXPECT_EQ(s60.filePath(), "setting/TRNB701Set.ini");
    // The return value matches the number of rule lines written: 0 here with no rules, and 2 in
    // the round trip below with two rules.
    EXPECT_EQ(s60.cfgFileSave(), 0);
    // The default line differs only in its custom text group. A 60 MHz model gives 1.0 Mbps at 80%
    // and 5.0 Mbps at 75% with words 02C00002 and 00800001, while the 80 MHz model below gives 87%
    // and words 00C0030E and 00400005.
    EXPECT_EQ(readAll("setting/TRNB701Set.ini"),
              "BAUD_0_0_0_0_1.0Mbps(80%),5.0Mbps(75%),(60,02C00002,00800001)_0_0_0_1_0_0\nFDSUPPORT_1\n");

    QUserFd2Settings s80 = fdFor("TRNA702", false);
    EXPECT_EQ(s80.modelClock, 80);
    EXPECT_EQ(s80.selfArbWord, 0x00C0030Eu);
    EXPECT_EQ(s80.selfDataWord, 0x00400005u);
    s80.cfgFileSave();
    EXPECT_EQ(readAll("setting/TRNA702Set.ini"),
              "BAUD_0_0_0_0_1.0Mbps(80%),5.0Mbps(87%),(80,00C0030E,00400005)_0_0_0_1_0_0\nFDSUPPORT_0\n");

    // Model names in both lists map to a clock of 60 or 80. The first model's name is used exactly
    // as it is written.
    for (const char *t : {"VARIRORODadi", "VURIVUVU1", "USBCANFD2", "TRNA701", "TRNB701"})
        EXPECT_EQ(QUserFd2Settings::modelClockOf(t), 60) << t;
    for (const char *t : {"TRNA702", "TRNB702"})
        EXPECT_EQ(QUserFd2Settings::modelClockOf(t), 80) << t;
}

TEST_F(FdSettingsFile, SaveLoadRoundTripAndRuleLines)
{
    QUserFd2Settings a = fdFor("TRNB702");
    a.devIndex = "3";
    a.chIndex = "5";
    a.allChannel = "1";
    a.protocol = "0";
    a.iso = "1";
    a.workMode = "1";
    a.aBaud = "4";
    a.dBaud = "6";
    a.selfBaud = "1";
    a.fliterEnable = "1";
    a.selfBaudText = "500.000Kbps(80.0%),2000.000Kbps(80.0%),(80,01C0030E,00C00106)";
    a.fdSupport = "0";
    QUserFliterRule r1; r1.extended = 0; r1.startId = 0x100; r1.endId = 0x1FF;
    QUserFliterRule r2; r2.extended = 1; r2.startId = 0x1ABCDEF0; r2.endId = 0x1ABCDEF0;
    a.rules = {r1, r2};
    EXPECT_EQ(a.cfgFileSave(), 2);
    // The file ends in a newline, so splitting gives five parts: BAUD, two FLITER lines, FDSUPPORT
    // and an empty last part. Rules keep their order and sit between the BAUD and FDSUPPORT lines.
    const QList<QByteArray> lines = readAll(a.filePath()).split('\n');
    ASSERT_EQ(lines.size(), 5);
    // A rule is written as FLITER, then "false" or "true" for extended, then both IDs as eight
    // uppercase hex digits with 0x.
    EXPECT_EQ(lines[1], "FLITER_false_0x00000100_0x000001FF");
    EXPECT_EQ(lines[2], "FLITER_true_0x1ABCDEF0_0x1ABCDEF0");
    EXPECT_EQ(lines[3], "FDSUPPORT_0");

    // b starts from the model defaults, so every member compared below can only match if it was
    // read back from the file.
    QUserFd2Settings b = fdFor("TRNB702");
    EXPECT_TRUE(b.cfgFileLoad());
    for (auto m : {&QUserFd2Settings::devIndex, &QUserFd2Settings::chIndex, &QUserFd2Settings::allChannel,
                   &QUserFd2Settings::protocol, &QUserFd2Settings::iso, &QUserFd2Settings::workMode,
                   &QUserFd2Settings::aBaud, &QUserFd2Settings::dBaud, &QUserFd2Settings::selfBaud,
                   &QUserFd2Settings::fliterEnable, &QUserFd2Settings::selfBaudText,
                   &QUserFd2Settings::fdSupport})
        EXPECT_EQ(b.*m, a.*m);
    ASSERT_EQ(b.rules.size(), 2);
    EXPECT_EQ(b.rules[0].extended, 0);
    EXPECT_EQ(b.rules[0].startId, 0x100u);
    EXPECT_EQ(b.rules[0].endId, 0x1FFu);
    EXPECT_EQ(b.rules[1].extended, 1);
    EXPECT_EQ(b.rules[1].startId, 0x1ABCDEF0u);
    // The second rule had equal start and end IDs, and it loads with range 0.
    EXPECT_EQ(b.rules[1].range, 0);
}

// A reopened dialog takes the clock and both words back from the stored
// custom text, so the channel starts with the timing the text names.
TEST_F(FdSettingsFile, CustomTextGroupGivesClockAndWordsBack)
{
    // Each case gives the custom text stored in the file, plus the clock and both 32-bit words a
    // reload must produce from it.
    struct Case { const char *type; const char *text; int clock; uint32_t arb, data; };
    const Case cases[] = {
        {"TRNB701", "500.000Kbps(80.0%),2000.000Kbps(80.0%),(60,02C00106,00800106)", 60, 0x02C00106, 0x00800106},
        {"TRNB701", "1000.000Kbps(70.0%),5000.000Kbps(75.0%),(60,0080050C,00000207)", 60, 0x0080050C, 0x00000207},
        {"TRNB702", "x(1),y(2),( 80 , 95C00205 ,  c0030e )", 80, 0x95C00205, 0x00C0030E},
        // no usable group: the model defaults stay
        {"TRNB702", "hand-written text", 80, 0x00C0030E, 0x00400005},
        {"TRNB701", "(60,02C00106)", 60, 0x02C00002, 0x00800001},
        {"TRNB701", "(60,XYZ,00800106)", 60, 0x02C00002, 0x00800001},
        {"TRNB701", "(60,123456789,00800106)", 60, 0x02C00002, 0x00800001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The custom text fills one "_"-separated field of the BAUD line. The fields around it are
        // fixed, so only the text changes between cases.
        writeAll(QString("setting/%1Set.ini").arg(c.type),
                 QString("BAUD_0_0_0_0_%1_0_1_0_1_0_0\nFDSUPPORT_1\n").arg(c.text).toUtf8());
        QUserFd2Settings s = fdFor(c.type);
        EXPECT_TRUE(s.cfgFileLoad());
        // The text itself is kept verbatim even when no clock or words can be taken from it.
        EXPECT_EQ(s.selfBaudText, c.text);
        EXPECT_EQ(s.clock, c.clock);
        EXPECT_EQ(s.selfArbWord, c.arb);
        EXPECT_EQ(s.selfDataWord, c.data);
        // modelClock comes from the model type alone. In every case here it equals the clock the
        // text names, or the default clock when the text is unusable.
        EXPECT_EQ(s.modelClock, QUserFd2Settings::modelClockOf(c.type));
    }
}

// A "BAUD" line of the wrong field count (a "_" in the custom text) restores
// the model's own defaults; the FD support the device class gave stays.
TEST_F(FdSettingsFile, BadBaudLineRestoresTheModelDefaults)
{
    // Splitting "my_text" on "_" adds one field, so the whole BAUD line is refused, including its
    // own 60 MHz group. The FLITER line after it is still read.
    writeAll("setting/TRNA702Set.ini",
             "BAUD_1_1_3_3_my_text,(60,02C00106,00800106)_1_1_1_0_1_1\n"
             "FLITER_false_0x00000010_0x00000020\n");
    // No FDSUPPORT line exists, so the "0" given here must survive the rejected BAUD line.
    QUserFd2Settings s = fdFor("TRNA702", false);
    EXPECT_TRUE(s.cfgFileLoad());
    EXPECT_EQ(s.modelClock, 80);
    EXPECT_EQ(s.clock, 80);
    EXPECT_EQ(s.selfArbWord, 0x00C0030Eu);
    EXPECT_EQ(s.selfDataWord, 0x00400005u);
    EXPECT_EQ(s.selfBaudText, QUserFd2Settings::defaultSelfText(80));
    EXPECT_EQ(s.devIndex, "0");
    EXPECT_EQ(s.aBaud, "0");
    EXPECT_EQ(s.selfBaud, "0");
    // protocol reads "1" because that is the model default, while the rejected line's 1s in the
    // other fields are not taken.
    EXPECT_EQ(s.protocol, "1");
    EXPECT_EQ(s.fdSupport, "0");
    EXPECT_EQ(s.rules.size(), 1);
}

TEST_F(FdSettingsFile, RuleAndSupportLinesThatAreReadOrDropped)
{
    // Limits shown by the dropped lines: a standard ID above 0x7FF and an extended ID above
    // 0x1FFFFFFF are refused. "12" with no prefix is still read as hex 0x12.
    writeAll("setting/TRNB701Set.ini",
             "FLITER_TRUE_0x100_0x200\n"             // capitals: a standard rule
             "FLITER_false_0x800_0x900\n"            // beyond the standard range: dropped
             "FLITER_true_0x1FFFFFFF_0x20000000\n"   // beyond the extended range: dropped
             "FLITER_true__0x10\n"                   // empty field: dropped
             "FLITER_true_0x10\n"                    // short line: dropped
             "FLITER_true_xyz_0x10\n"                // not a number: dropped
             "FLITER_true_1 2_ 0x0000 0034\n"        // blanks: refused, as by the rule file
             "FLITER_true_12_0x34\n"                 // with or without 0x
             "FDSUPPORT_0_1\n"                       // wrong count: ignored
             "FDSUPPORT_0\n"
             "SOMETHING_else\n"
             "\n");
    // fdSupport starts as "1", and the single-field FDSUPPORT_0 line turns it to "0". Unknown and
    // blank lines are skipped, and with no BAUD line the load still reports success.
    QUserFd2Settings s = fdFor("TRNB701", true);
    EXPECT_TRUE(s.cfgFileLoad());
    ASSERT_EQ(s.rules.size(), 2);
    EXPECT_EQ(s.rules[0].extended, 0);
    EXPECT_EQ(s.rules[0].startId, 0x100u);
    EXPECT_EQ(s.rules[0].endId, 0x200u);
    EXPECT_EQ(s.rules[1].extended, 1);
    EXPECT_EQ(s.rules[1].startId, 0x12u);
    EXPECT_EQ(s.rules[1].endId, 0x34u);
    EXPECT_EQ(s.fdSupport, "0");
    EXPECT_EQ(s.devIndex, "0");
}

TEST_F(FdSettingsFile, MissingFileKeepsTheModelDefaults)
{
    // The rule appended before loading must be gone afterwards, so a load empties the rule list
    // even when the file is absent.
    QUserFd2Settings s = fdFor("TRNB702");
    s.rules.append(QUserFliterRule());
    EXPECT_FALSE(s.cfgFileLoad());
    EXPECT_TRUE(s.rules.isEmpty());
    // baudLine gives the same text as the saved BAUD line, without its newline, and here it is the
    // 80 MHz default.
    EXPECT_EQ(s.baudLine(), "BAUD_0_0_0_0_1.0Mbps(80%),5.0Mbps(87%),(80,00C0030E,00400005)_0_0_0_1_0_0");
}

class ClassicSettingsFile : public WorkDirTest {};

TEST_F(ClassicSettingsFile, DefaultLineRoundTripAndRejectedLines)
{
    // The file name is "./" plus devName plus "Set.ini". With no file, cfgLoad fails, and the
    // first save writes eleven comma-separated defaults. The default timings 00/1C are the 500
    // kbps entry of the baud table.
    QUserUsbcan2Settings s;
    s.devName = "USBCAN2";
    EXPECT_EQ(s.cfgFileName(), "./USBCAN2Set.ini");
    EXPECT_FALSE(s.cfgLoad());
    EXPECT_TRUE(s.cfgSave());
    EXPECT_EQ(readAll("USBCAN2Set.ini"), "0,0,2,00,1C,0,0,1,0,00000000,FFFFFFFF\n");

    s.devIndex = "7";
    s.channel = "1";
    s.baudIndex = "9";
    // The saved line keeps " 3" and the lowercase "1c" exactly as given, but accCode is written
    // trimmed to "12345678".
    s.timing0 = " 3";
    s.timing1 = "1c";
    s.allChannels = "1";
    s.selfBaud = "1";
    s.filterMode = "0";
    s.workMode = "1";
    s.accCode = "  12345678 ";
    s.accMask = "0000FFFF";
    EXPECT_TRUE(s.cfgSave());
    EXPECT_EQ(readAll("USBCAN2Set.ini"), "7,1,9, 3,1c,1,1,0,1,12345678,0000FFFF\n");
    QUserUsbcan2Settings t;
    t.devName = "USBCAN2";
    EXPECT_TRUE(t.cfgLoad());
    EXPECT_EQ(t.line(), s.line());

    // Twelve fields, three fields, a blank line and an empty file are each refused.
    for (const char *bad : {"7,1,9,3,1c,1,1,0,1,12,34,56\n", "7,1,9\n", "\n", ""}) {
        writeAll("USBCAN2Set.ini", bad);
        QUserUsbcan2Settings u;
        u.devName = "USBCAN2";
        u.devIndex = "5";
        EXPECT_FALSE(u.cfgLoad()) << bad;
        // devIndex was set to "5" before loading, but line() shows "0" afterwards, so a failed
        // load puts every field back to the defaults.
        EXPECT_EQ(u.line(), "0,0,2,00,1C,0,0,1,0,00000000,FFFFFFFF") << bad;
    }
}

TEST(ClassicBaudTable, SortedNamesAndRegisterTexts)
{
    const auto table = QUserUsbcan2Settings::baudTable();
    // Names are ordered by rate, highest first. An ordering by text would put "100kbps" right
    // after "1000kbps".
    EXPECT_EQ(QUserUsbcan2Settings::sortedBaudNames(table),
              QStringList({"1000kbps", "800kbps", "500kbps", "250kbps", "125kbps", "100kbps", "50kbps",
                           "20kbps", "10kbps", "5kbps"}));
    EXPECT_EQ(table.value("500kbps").timing0, "00");
    EXPECT_EQ(table.value("500kbps").timing1, "1C");
    EXPECT_EQ(table.value("5kbps").timing0, "BF");
    EXPECT_EQ(table.value("5kbps").timing1, "FF");
    // Each entry's registers give its named rate on the 16 MHz controller.
    for (const auto &e : table) {
        // Worked for 500 kbps: 0x00 gives brp 1, and 0x1C gives t1 13 and t2 2. That yields
        // 16000000/2/16 = 500000. For 5 kbps: 0xBF gives brp 64, and 0xFF gives t1 16 and t2 8, so
        // 16000000/128/25 = 5000.
        const int b0 = e.timing0.toInt(nullptr, 16), b1 = e.timing1.toInt(nullptr, 16);
        const int brp = (b0 & 0x3F) + 1, t1 = (b1 & 0x0F) + 1, t2 = ((b1 >> 4) & 7) + 1;
        // Dropping the four characters "kbps" leaves the rate in kbps, which is then compared in
        // bit/s.
        EXPECT_EQ(16000000 / (2 * brp) / (1 + t1 + t2), e.name.left(e.name.size() - 4).toInt() * 1000) << e.name.toStdString();
    }
}
