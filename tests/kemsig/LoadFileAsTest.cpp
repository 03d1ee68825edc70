// KDBC_LoadFileAs: a file read in the encoding its caller names, in place
// of the one kemsig's rule finds; everything else of the load as
// KDBC_LoadFile does it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/kemsig/KemsigTestUtil.h"
#include "tests/support/TempWorkDir.h"

namespace {

class KemsigLoadFileAs : public WorkDirTest
{
protected:
    kt::Db db = kt::makeDb();

    DbcLoadReport report()
    {
        DbcLoadReport r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(KDBC_GetLoadReportSized(db.get(), &r, sizeof r), 1);
        return r;
    }

    // The value texts of signal S of message 100, joined by "|".
    std::string texts()
    {
        DbcValDescPair pairs[KDBC_MAX_VALDESC_PAIRS];
        const uint32_t n = KDBC_GetValDescPair(db.get(), 100, "S", pairs, KDBC_MAX_VALDESC_PAIRS);
        std::string out;
        for (uint32_t i = 0; i < n; ++i)
            out += (i ? "|" : "") + std::string(pairs[i].text);
        return out;
    }
};

const std::string kHead = "BO_ 100 Msg: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" GW\n";

} // namespace

// Each file read the way the caller names, whatever the rule finds for it.
TEST_F(KemsigLoadFileAs, TheNamedEncodingReadsTheFile)
{
    const struct {
        const char *label;
        std::string bytes;
        uint32_t encoding;
        std::string texts;
        uint32_t reported;
    } cases[] = {
        // "1路" "2路" in code page 936: C2 B7 is "·" in UTF-8.
        {"channel table as GBK", kHead + "VAL_ 100 S 0 \"1\xC2\xB7\" 1 \"2\xC2\xB7\" ;\n", KDBC_ENCODING_GBK,
         "1\xE8\xB7\xAF|2\xE8\xB7\xAF", KDBC_ENCODING_GBK},
        {"channel table as UTF-8", kHead + "VAL_ 100 S 0 \"1\xC2\xB7\" 1 \"2\xC2\xB7\" ;\n", KDBC_ENCODING_UTF8,
         "1\xC2\xB7|2\xC2\xB7", KDBC_ENCODING_UTF8},
        // One GBK line ("开", BF AA: two UTF-8 trail bytes) in a file whose
        // other Chinese is UTF-8 ("速度"): named GBK, that line is GBK and
        // the UTF-8 line keeps its own encoding.
        {"one GBK line among UTF-8 as GBK",
         "BO_ 100 Msg: 8 ECU\n SG_ S : 0|8@1+ (1,0) [0|255] \"\xE9\x80\x9F\xE5\xBA\xA6\" GW\n"
         "VAL_ 100 S 0 \"Off\" 1 \"\xBF\xAA\" ;\n",
         KDBC_ENCODING_GBK, "Off|\xE5\xBC\x80", KDBC_ENCODING_GBK},
        {"behind a mark, as GBK", "\xEF\xBB\xBF" + kHead + "VAL_ 100 S 0 \"1\xC2\xB7\" ;\n", KDBC_ENCODING_GBK,
         "1\xE8\xB7\xAF", KDBC_ENCODING_GBK_BOM},
        {"behind a mark, as UTF-8", "\xEF\xBB\xBF" + kHead + "VAL_ 100 S 0 \"1\xC2\xB7\" ;\n", KDBC_ENCODING_UTF8,
         "1\xC2\xB7", KDBC_ENCODING_UTF8_BOM},
        {"code page 1252", kHead + "VAL_ 100 S 0 \"f\xFCr\" ;\n", KDBC_ENCODING_CP1252, "f\xC3\xBCr",
         KDBC_ENCODING_CP1252},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        kt::writeFile("as.dbc", c.bytes);
        ASSERT_EQ(KDBC_LoadFileAs(db.get(), "as.dbc", c.encoding), 1);
        EXPECT_EQ(texts(), c.texts);
        const DbcLoadReport r = report();
        EXPECT_EQ(r.nEncoding, c.reported);
        EXPECT_EQ(r.nReadLines, 3u);
        EXPECT_EQ(r.nDamagedLines, 0u);
        EXPECT_EQ(r.nBadBytes, 0u);
    }
}

// Only UTF-8, GBK and code page 1252 can be named; the handle does not keep
// the encoding: the next KDBC_LoadFile finds its own again.
TEST_F(KemsigLoadFileAs, OtherEncodingsAreRefusedAndNothingIsKept)
{
    kt::writeFile("as.dbc", kHead + "VAL_ 100 S 0 \"\xD7\xB4\xCC\xAC\" ;\n"); // "状态" in GBK
    for (uint32_t e : {uint32_t(KDBC_ENCODING_ASCII), uint32_t(KDBC_ENCODING_UTF8_BOM),
                       uint32_t(KDBC_ENCODING_GBK_BOM), 6u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(e);
        EXPECT_EQ(KDBC_LoadFileAs(db.get(), "as.dbc", e), 0);
    }
    EXPECT_EQ(KDBC_LoadFileAs(nullptr, "as.dbc", KDBC_ENCODING_GBK), 0);
    EXPECT_EQ(KDBC_LoadFileAs(db.get(), nullptr, KDBC_ENCODING_GBK), 0);
    EXPECT_EQ(KDBC_LoadFileAs(db.get(), "missing.dbc", KDBC_ENCODING_GBK), 0);

    ASSERT_EQ(KDBC_LoadFileAs(db.get(), "as.dbc", KDBC_ENCODING_UTF8), 1);
    EXPECT_EQ(report().nEncoding, uint32_t(KDBC_ENCODING_UTF8));
    ASSERT_EQ(KDBC_LoadFile(db.get(), "as.dbc"), 1);
    EXPECT_EQ(report().nEncoding, uint32_t(KDBC_ENCODING_GBK));
    EXPECT_EQ(texts(), "\xE7\x8A\xB6\xE6\x80\x81");
}

// A named encoding reads every line in it: none keeps an encoding of its
// own, as the rule's lines do. "Lamp前Left" (C7 B0 is "ǰ" in UTF-8) and a
// UTF-8 line "für" in a GBK file are GBK when GBK is named; "Pédale" (E9)
// in a UTF-8 file is a broken byte when UTF-8 is named, not GBK's "閐". The
// doubt is the first line the rule reads otherwise.
TEST_F(KemsigLoadFileAs, EveryLineReadsInTheNamedEncoding)
{
    const std::string gbkFile = kHead + "CM_ BO_ 100 \"\xBC\xCC\xB5\xE7\xC6\xF7\";\n" + // 继电器
                                "VAL_ 100 S 0 \"Lamp\xC7\xB0Left\" 1 \"f\xC3\xBCr\" ;\n";
    kt::writeFile("as.dbc", gbkFile);
    ASSERT_EQ(KDBC_LoadFileAs(db.get(), "as.dbc", KDBC_ENCODING_GBK), 1);
    EXPECT_EQ(texts(), "Lamp\xE5\x89\x8DLeft|f\xE7\x9C\x89r"); // 前, 眉
    EXPECT_EQ(report().nEncoding, uint32_t(KDBC_ENCODING_GBK));
    EXPECT_EQ(report().nEncodingDoubtLine, 4u); // the rule reads "für" in UTF-8
    // Named UTF-8, the GBK line's bytes are broken UTF-8, counted.
    ASSERT_EQ(KDBC_LoadFileAs(db.get(), "as.dbc", KDBC_ENCODING_UTF8), 1);
    EXPECT_EQ(texts(), "Lamp\xC7\xB0Left|f\xC3\xBCr");
    EXPECT_EQ(report().nBadBytes, 4u); // BC, E7, C6, F7 (CC B5 is a UTF-8 mark)
    EXPECT_EQ(report().nFirstBadByteLine, 3u);
    EXPECT_EQ(report().nEncodingDoubtLine, 3u);

    // A UTF-8 file with one line of code page 1252.
    kt::writeFile("as.dbc", kHead + "CM_ BO_ 100 \"\xC3\xBC" "ber 30 \xC2\xB0" "C\";\nVAL_ 100 S 0 \"P\xE9" "dale\" ;\n");
    ASSERT_EQ(KDBC_LoadFileAs(db.get(), "as.dbc", KDBC_ENCODING_UTF8), 1);
    EXPECT_EQ(texts(), "P\xEF\xBF\xBD" "dale");
    EXPECT_EQ(report().nBadBytes, 1u);
    EXPECT_EQ(report().nEncodingDoubtLine, 0u); // the rule reads it so too
    ASSERT_EQ(KDBC_LoadFileAs(db.get(), "as.dbc", KDBC_ENCODING_GBK), 1);
    EXPECT_EQ(report().nEncodingDoubtLine, 3u); // "über" is UTF-8 to the rule
    // The file the rule reads alike as named: no doubt.
    kt::writeFile("as.dbc", kHead + "VAL_ 100 S 0 \"\xBC\xCC\xB5\xE7\xC6\xF7\" ;\n");
    ASSERT_EQ(KDBC_LoadFileAs(db.get(), "as.dbc", KDBC_ENCODING_GBK), 1);
    EXPECT_EQ(report().nEncodingDoubtLine, 0u);
}
