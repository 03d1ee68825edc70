// KDBC_LoadFileAs and KDBC_LoadFile on arbitrary bytes, then everything a
// caller reads back of the latter:
// the load report, every message by index, its value descriptions, and one
// decode and one encode of each message.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "kemsig/src/DbcDatabase.h"
#include "kemusb/include/kcan_records.h"
#include "kemsig/include/kemsig.h"

namespace {
struct ScratchFile {
    std::string path;
    ~ScratchFile() { unlink(path.c_str()); }
};

const std::string &scratchPath()
{
    // In memory-backed storage where there is one: a disk write per input
    // would slow the run down a hundredfold.
    static ScratchFile file{std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                            "/fuzz_kemsig_load." + std::to_string(getpid()) + ".dbc"};
    return file.path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(scratchPath().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // One handle for the whole run, as a window keeps one: every load
    // replaces what the previous one left.
    static DbcDatabase *db = KDBC_Init();
    KDBC_SetProtocol(db, size ? data[0] % 3 : 1);
    // The bytes read first in an encoding the input names (the other reading
    // a window offers): the report keeps its bounds and names that encoding
    // (behind a mark, its form with the mark).
    {
        static const uint32_t kNamed[] = {KDBC_ENCODING_UTF8, KDBC_ENCODING_GBK, KDBC_ENCODING_CP1252};
        const uint32_t named = kNamed[size ? data[size - 1] % 3 : 0];
        if (KDBC_LoadFileAs(db, scratchPath().c_str(), named) != 1)
            __builtin_trap();
        DbcLoadReport as;
        if (KDBC_GetLoadReportSized(db, &as, sizeof as) != 1)
            __builtin_trap();
        const bool mark = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
        const uint32_t expect = !mark || named == KDBC_ENCODING_CP1252 ? named
                                : named == KDBC_ENCODING_GBK           ? uint32_t(KDBC_ENCODING_GBK_BOM)
                                                                       : uint32_t(KDBC_ENCODING_UTF8_BOM);
        if (as.nEncoding != expect || as.nReadLines + as.nDamagedLines > as.nLines
            || as.nEncodingDoubtLine > as.nLines)
            __builtin_trap();
    }
    if (KDBC_LoadFile(db, scratchPath().c_str()) != 1)
        __builtin_trap();
    // The report counts lines of this file only.
    DbcLoadReport report;
    if (KDBC_GetLoadReport(db, &report) != 1)
        __builtin_trap();
    if (report.nReadLines + report.nDamagedLines > report.nLines || report.nFirstDamagedLine > report.nLines
        || (report.nDamagedLines == 0) != (report.nFirstDamagedLine == 0)
        || (report.nExtMuxLines == 0) != (report.nFirstExtMuxLine == 0) || report.nExtMuxLines > report.nLines
        || report.nEncoding > KDBC_ENCODING_GBK_BOM || report.nCutLines > report.nDamagedLines)
        __builtin_trap();
    static auto msg = std::make_unique<DbcMessage>();
    static auto out = std::make_unique<DbcMessage>();
    const uint32_t n = KDBC_GetMessageCount(db);
    for (uint32_t i = 0; i < n; ++i) {
        if (KDBC_GetMessageByIndex(db, i, msg.get()) != 1)
            __builtin_trap();
        if (msg->nSignalCount > KDBC_MAX_SIGNALS)
            __builtin_trap();
        for (uint32_t s = 0; s < msg->nSignalCount; ++s) {
            const DbcSignal &sg = msg->sSignals[s];
            if (sg.nStartBit < 0 || sg.nLen < 0 || sg.nLen > 64)
                __builtin_trap(); // refused by the parser
            DbcValDescPair pairs[KDBC_MAX_VALDESC_PAIRS];
            if (KDBC_GetValDescPair(db, msg->nID, sg.strName, pairs, KDBC_MAX_VALDESC_PAIRS) > KDBC_MAX_VALDESC_PAIRS)
                __builtin_trap();
            KDBC_CalcPhysicalValue(&sg, sg.nRawValue);
            KDBC_CalcRawValue(&sg, sg.nMax);
        }
        KCAN_CANFD_OBJ frame;
        std::memset(&frame, 0xA5, sizeof frame);
        frame.ID = msg->nID & 0x1FFFFFFF;
        frame.DataLen = uint8_t(msg->nSize);
        KDBC_Decode(db, &frame, 1, out.get());
        uint8_t buf[64] = {};
        KDBC_Encode(db, buf, msg->nSize > 64 ? 64 : msg->nSize, msg.get());
    }
    return 0;
}
