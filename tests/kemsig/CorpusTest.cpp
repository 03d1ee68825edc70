// The corpus gate: real public DBC files (tests/kemsig/corpus/dbc/, their
// license note beside them) read by kemsig and held against what an earlier
// reading recorded (tests/kemsig/corpus/golden/<file>.txt). A file reads as
// recorded or the test fails, naming the file and each line that changed,
// old against new.
//
// Each golden file is the reading rendered as text, one case per line,
// "<case> | <what the reader made of it>", in the order the reader lists
// its messages:
//   report            the load report's counts and the encoding;
//   message ID NAME   frame kind (std, ext, pseudo), identifier as read,
//                     size, signal count, comment;
//   signal ID M.S     start bit, length, byte order, sign, value type,
//                     factor, offset, minimum, maximum, unit, multiplexing,
//                     comment;
//   values ID M.S     the value table (value and text pairs);
//   frame ID M #k     seeded frames of every message, sent as the kind the
//                     reader gives the message: #1 and #2 of the message's
//                     size, #3 of the kind's full length (8 bytes, or 64
//                     for a message above 8), with every signal's physical
//                     value ("-" for a field the frame does not carry).
// The reader keeps no senders and receivers, so none are recorded. Numbers
// are written in the shortest form that reads back to the same double.
//
// A reading that changes on purpose is recorded anew with
//   ORVANE_GOLDEN_WRITE=1 build/bin/test_kemsig --gtest_filter='KemsigCorpus.*'
// and the commit that carries the changed golden files names each one and
// says why its new reading is right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kemsig/src/SignalCodec.h"
#include "tests/kemsig/KemsigTestUtil.h"
#include "tests/support/GoldenWrite.h"
#include "tests/support/PeerCheck.h"

namespace {

namespace fs = std::filesystem;

std::string number(double v)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buf[40];
    for (int precision : {15, 16, 17}) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    return buf;
}

// A text field quoted, its quotes, backslashes and control bytes escaped so
// that every case stays on one line.
std::string quoted(const char *s)
{
    std::string out = "\"";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
        switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (*p < 0x20 || *p == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", *p);
                out += buf;
            } else {
                out += char(*p);
            }
        }
    }
    return out + "\"";
}

std::string hex(uint32_t v, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", width, v);
    return buf;
}

const char *encodingName(uint32_t e)
{
    switch (e) {
    case KDBC_ENCODING_ASCII: return "ASCII";
    case KDBC_ENCODING_UTF8: return "UTF-8";
    case KDBC_ENCODING_UTF8_BOM: return "UTF-8+BOM";
    case KDBC_ENCODING_GBK: return "GBK";
    case KDBC_ENCODING_CP1252: return "CP1252";
    case KDBC_ENCODING_GBK_BOM: return "GBK+BOM";
    default: return "unknown";
    }
}

// The pseudo message of signals no frame sends, written with bit 30 (and
// bit 31 or not).
bool isPseudo(const DbcMessage &m)
{
    return (m.nID & 0x7FFFFFFFu) == 0x40000000u;
}

// The frame kind as the reader tells it (nExtend), not as the file wrote bit 31.
const char *kindName(const DbcMessage &m)
{
    if (isPseudo(m))
        return "pseudo";
    return m.nExtend ? "ext" : "std";
}

// FNV-1a of the file name: each file's frames get their own seeds.
uint32_t nameHash(const std::string &s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

struct Tally {
    size_t files = 0, messages = 0, signals = 0, frames = 0, values = 0;
};

// What kemsig makes of one file, as the golden lines described above.
std::string render(const std::string &path, const std::string &name, Tally &tally)
{
    kt::Db db = kt::makeDb();
    std::ostringstream out;
    out << "# kemsig's reading of " << name << "; format and rewriting: tests/kemsig/CorpusTest.cpp\n";
    const uint8_t loaded = KDBC_LoadFile(db.get(), path.c_str());
    DbcLoadReport r{};
    KDBC_GetLoadReportSized(db.get(), &r, sizeof r);
    out << "report | loaded " << int(loaded) << " lines " << r.nLines << " read " << r.nReadLines << " damaged "
        << r.nDamagedLines << " first-damaged " << r.nFirstDamagedLine << " cut " << r.nCutLines << " ext-mux "
        << r.nExtMuxLines << " first-ext-mux " << r.nFirstExtMuxLine << " bad-bytes " << r.nBadBytes
        << " first-bad-byte " << r.nFirstBadByteLine << " encoding " << encodingName(r.nEncoding);
    if (r.nEncodingDoubtLine)
        out << " doubt-line " << r.nEncodingDoubtLine;
    out << "\n";

    auto m = kt::newMessage();
    auto dec = kt::newMessage();
    const uint32_t count = KDBC_GetMessageCount(db.get());
    uint32_t signalCount = 0;
    std::vector<std::string> body;
    for (uint32_t i = 0; i < count; ++i) {
        if (!KDBC_GetMessageByIndex(db.get(), i, m.get())) {
            body.push_back("message #" + std::to_string(i) + " | not listed");
            continue;
        }
        ++tally.messages;
        signalCount += m->nSignalCount;
        const uint32_t id29 = m->nID & 0x1FFFFFFFu;
        const std::string key = hex(id29, id29 > 0x7FF ? 8 : 3) + " " + m->strName;
        std::ostringstream ml;
        ml << "message " << key << " | " << kindName(*m) << " id " << hex(m->nID, 8) << " size " << m->nSize
           << " signals " << m->nSignalCount << " comment " << quoted(m->strComment);
        body.push_back(ml.str());
        for (uint32_t s = 0; s < m->nSignalCount; ++s) {
            const DbcSignal &sg = m->sSignals[s];
            ++tally.signals;
            std::ostringstream sl;
            sl << "signal " << key << "." << sg.strName << " | start " << sg.nStartBit << " len " << sg.nLen << " "
               << (sg.isMotorola ? "motorola" : "intel") << " " << (sg.isSigned ? "signed" : "unsigned") << " "
               << (sg.valType == KDBC_VALTYPE_FLOAT    ? "float"
                   : sg.valType == KDBC_VALTYPE_DOUBLE ? "double"
                   : sg.valType == KDBC_VALTYPE_INTEGER ? "integer"
                                                        : "valtype-" + std::to_string(sg.valType))
               << " factor " << number(sg.nFactor) << " offset " << number(sg.nOffset) << " min "
               << number(sg.nMin) << " max " << number(sg.nMax) << " unit " << quoted(sg.unit) << " mux "
               << (sg.multiplexerType == KDBC_MUX_SWITCH        ? std::string("switch")
                   : sg.multiplexerType == KDBC_MUX_MULTIPLEXED ? "page " + std::to_string(sg.multiplexerValue)
                   : sg.multiplexerType == KDBC_MUX_NONE        ? std::string("none")
                                                                : "kind-" + std::to_string(sg.multiplexerType))
               << " comment " << quoted(sg.strComment);
            body.push_back(sl.str());
            DbcValDescPair pairs[KDBC_MAX_VALDESC_PAIRS];
            const uint32_t np = KDBC_GetValDescPair(db.get(), m->nID, sg.strName, pairs, KDBC_MAX_VALDESC_PAIRS);
            if (np) {
                tally.values += np;
                std::ostringstream vl;
                vl << "values " << key << "." << sg.strName << " | " << np << ":";
                for (uint32_t p = 0; p < np; ++p)
                    vl << (p ? ", " : " ") << number(pairs[p].value) << " " << quoted(pairs[p].text);
                body.push_back(vl.str());
            }
        }
        if (isPseudo(*m) || m->nSize > 64)
            continue; // the pseudo message decodes no frame
        for (int k = 1; k <= 3; ++k) {
            const bool fd = m->nSize > 8;
            const uint32_t len = k < 3 ? m->nSize : (fd ? 64u : 8u);
            std::mt19937 rng(nameHash(name) ^ (id29 * 2654435761u) ^ uint32_t(k * 40503));
            KCAN_CANFD_OBJ f;
            std::memset(&f, 0, sizeof f);
            f.ID = id29;
            f.ExternFlag = uint8_t(m->nExtend ? 1 : 0);
            f.DataLen = uint8_t(len);
            std::string data;
            for (uint32_t b = 0; b < len; ++b) {
                f.Data[b] = uint8_t(rng() >> 24);
                data += hex(f.Data[b], 2).substr(2);
            }
            int32_t rc;
            if (fd) {
                rc = KDBC_Decode(db.get(), &f, 1, dec.get());
            } else {
                KCAN_CAN_OBJ c = kt::canFrame(f.ID, std::vector<uint8_t>(f.Data, f.Data + len));
                c.ExternFlag = f.ExternFlag;
                rc = KDBC_Decode(db.get(), &c, 0, dec.get());
            }
            ++tally.frames;
            std::ostringstream fl;
            fl << "frame " << key << " #" << k << " | " << (f.ExternFlag ? "ext" : "std") << (fd ? " fd " : " ")
               << len << " bytes " << (data.empty() ? "-" : data) << ":";
            if (rc != 0) {
                fl << " decodes nothing (" << rc << ")";
            } else {
                for (uint32_t s = 0; s < dec->nSignalCount; ++s) {
                    const DbcSignal &d = dec->sSignals[s];
                    DbcSignal probe = d;
                    const bool carried = kemsig::extractSignal(f.Data, len, probe);
                    fl << " " << d.strName << "="
                       << (carried ? number(KDBC_CalcPhysicalValue(&d, d.nRawValue)) : std::string("-"));
                }
            }
            body.push_back(fl.str());
        }
    }
    out << "messages | " << count << " signals " << signalCount << "\n";
    for (const std::string &l : body)
        out << l << "\n";
    ++tally.files;
    return out.str();
}

struct Line {
    std::string key, value;
};

// The cases of a rendering: "#" lines left out, keys made unique in order
// (a second case of one key gets " ~2").
std::vector<Line> cases(const std::string &text)
{
    std::vector<Line> out;
    std::map<std::string, int> seen;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (l.empty() || l[0] == '#')
            continue;
        const size_t bar = l.find(" | ");
        Line c{bar == std::string::npos ? l : l.substr(0, bar), bar == std::string::npos ? "" : l.substr(bar + 3)};
        const int n = ++seen[c.key];
        if (n > 1)
            c.key += " ~" + std::to_string(n);
        out.push_back(std::move(c));
    }
    return out;
}

// Every case that differs: changed (old and new), gone, new, or the first
// one listed out of its recorded order; at most `limit` of them spelled
// out. Empty when the two agree.
std::string difference(const std::string &golden, const std::string &now, size_t limit = 60)
{
    const std::vector<Line> a = cases(golden), b = cases(now);
    std::map<std::string, const Line *> inA, inB;
    for (const Line &l : a)
        inA[l.key] = &l;
    for (const Line &l : b)
        inB[l.key] = &l;
    std::vector<std::string> out;
    for (const Line &l : a) {
        auto it = inB.find(l.key);
        if (it == inB.end())
            out.push_back("  gone:    " + l.key + " | " + l.value);
        else if (it->second->value != l.value)
            out.push_back("  changed: " + l.key + "\n    old: " + l.value + "\n    new: " + it->second->value);
    }
    for (const Line &l : b)
        if (!inA.count(l.key))
            out.push_back("  new:     " + l.key + " | " + l.value);
    // The cases both hold, in the order each lists them.
    std::vector<std::string> orderA, orderB;
    for (const Line &l : a)
        if (inB.count(l.key))
            orderA.push_back(l.key);
    for (const Line &l : b)
        if (inA.count(l.key))
            orderB.push_back(l.key);
    const auto at = std::mismatch(orderA.begin(), orderA.end(), orderB.begin());
    if (at.first != orderA.end())
        out.push_back("  order:   " + *at.second + " now stands where " + *at.first + " stood");
    std::string text;
    for (size_t i = 0; i < out.size() && i < limit; ++i)
        text += out[i] + "\n";
    if (out.size() > limit)
        text += "  ... and " + std::to_string(out.size() - limit) + " more\n";
    return out.empty() ? std::string() : "cases that differ: " + std::to_string(out.size()) + "\n" + text;
}

std::string readAll(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<fs::path> filesIn(const fs::path &dir, const std::string &extension)
{
    std::vector<fs::path> out;
    if (fs::is_directory(dir))
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().extension() == extension)
                out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(KemsigCorpus, EveryRealFileReadsAsRecorded)
{
    const fs::path root = fs::path(peer::sourceDir()) / "tests/kemsig/corpus";
    const std::vector<fs::path> files = filesIn(root / "dbc", ".dbc");
    ASSERT_FALSE(files.empty()) << "no corpus under " << root;
    const testsupport::GoldenRun run = testsupport::goldenRun();
    ASSERT_NE(run, testsupport::GoldenRun::Unknown) << testsupport::goldenRunUnknown();
    const bool write = run == testsupport::GoldenRun::Write;
    if (write)
        fs::create_directories(root / "golden");

    Tally tally;
    for (const fs::path &file : files) {
        const std::string name = file.filename().string();
        const fs::path golden = root / "golden" / (name + ".txt");
        const std::string now = render(file.string(), name, tally);
        if (write) {
            std::ofstream(golden, std::ios::binary) << now;
            continue;
        }
        if (!fs::exists(golden)) {
            ADD_FAILURE() << name << ": no golden reading " << golden
                          << " (record it with ORVANE_GOLDEN_WRITE=1)";
            continue;
        }
        const std::string diff = difference(readAll(golden), now);
        EXPECT_TRUE(diff.empty()) << "corpus file " << name << " reads otherwise than " << golden.filename().string()
                                  << " records: " << diff;
    }
    // A golden reading without its file is a file that left the gate.
    for (const fs::path &g : filesIn(root / "golden", ".txt"))
        EXPECT_TRUE(fs::exists(root / "dbc" / g.stem())) << g << " records a file the corpus no longer holds";

    std::cout << "corpus gate: files " << tally.files << ", messages " << tally.messages << ", signals "
              << tally.signals << ", value pairs " << tally.values << ", frames " << tally.frames
              << (write ? " (golden readings written)" : "") << "\n";
}
