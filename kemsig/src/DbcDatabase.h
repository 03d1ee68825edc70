// The object behind a kemsig handle: messages kept by key, the protocol, the
// J1939 transport sessions and the value descriptions of the last load.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kemsig/src/J1939Reassembler.h"
#include "kemsig/include/kemsig.h"

namespace kemsig {

// The identifier of the pseudo message that holds signals no frame sends,
// and its key. Files write it with bit 30 alone or with bit 31 beside it.
constexpr uint32_t kIndependentSignalsId = 0xC0000000u;
constexpr uint32_t kPseudoIdBit = 0x40000000u;

// The frame kind an identifier as a file writes it stands for: extended when
// bit 31 is written or the identifier needs more than 11 bits.
bool extendedFrame(uint32_t id);
// The identifier of the pseudo message, in either form.
bool independentSignals(uint32_t id);
// The frame an identifier as a file writes it stands for, the same for
// every form of it: its 29 bits with bit 31 for an extended frame (by
// extendedFrame), or kIndependentSignalsId for the pseudo message. Bit 30
// beside an identifier of a frame is dropped. Under CAN the message table
// is keyed by it, so every statement that names a message (BO_, CM_, VAL_,
// SIG_VALTYPE_, SG_MUL_VAL_) finds it in any form; value tables are kept
// and looked up by it under either protocol.
uint32_t frameIdentity(uint32_t id);

// The first 32 bytes of a DbcMessage record.
struct MessageHead {
    uint32_t nSignalCount;
    uint32_t nID;
    uint32_t nSize;
    uint32_t reserved;
    double nCycleTime;
    uint8_t nExtend;
    uint8_t padding0[7];
};
static_assert(sizeof(MessageHead) == offsetof(DbcMessage, sSignals), "message head");

// The last bytes of a DbcMessage record, after the signal slots.
struct MessageTail {
    char strName[128];
    char strComment[201];
    uint8_t padding1[7];
};
static_assert(sizeof(MessageTail) == sizeof(DbcMessage) - offsetof(DbcMessage, strName), "message tail");

// A message as the table keeps it: only the signal slots in use are stored,
// so a table of many messages does not hold 100 KB per message.
struct StoredMessage {
    MessageHead head{};
    MessageTail tail{};
    std::vector<DbcSignal> sigs;

    void assign(const DbcMessage &m);
    // Writes head, used slots and tail; with zeroUnused also clears the
    // slots past the count, so that the whole record is defined.
    void copyTo(DbcMessage *out, bool zeroUnused) const;
};

struct ValDesc {
    uint32_t msgId = 0;
    char signalName[128] = {};
    std::vector<DbcValDescPair> pairs;
    bool cut = false; // the line held more pairs than the record keeps
};

struct MsgComment {
    uint32_t msgId = 0;
    char text[201] = {};
};

// One SIG_VALTYPE_ line: the signal's value type, 1 IEEE single, 2 IEEE
// double (0, the integer kind, is what every signal has without a line).
struct SigValType {
    uint32_t msgId = 0;
    char signalName[128] = {};
    uint8_t valType = 0;
};

struct SigComment {
    uint32_t msgId = 0;
    char signalName[128] = {};
    char text[201] = {};
};

// The order of the message table's keys, as its messages are listed.
struct KeyOrder {
    bool operator()(uint32_t a, uint32_t b) const;
};
using MessageMap = std::map<uint32_t, StoredMessage, KeyOrder>;

// Field cutting and number reading of the DBC line grammar.
struct LineFields {
    // Finds the first `a` at or after `start`, then the first `b` after it;
    // the field lies strictly between them and `pos` becomes the index of
    // that `b`. Leaves `pos` unchanged and fails when either is missing.
    static bool takeField(std::string_view line, size_t start, char a, char b, std::string_view &field,
                          size_t &pos);
    // Unsigned decimal of the first 31 characters, 32-bit: blanks skipped,
    // stops at the first non-digit, "-" negates modulo 2^32, saturates.
    static uint32_t readUnsigned(std::string_view field);
    // Decimal floating-point number at the start of the field (classic
    // notation, blanks skipped); 0 when the field does not begin with one.
    static double readNumber(std::string_view field);
    // The value of a number in classic notation that spans [first, last)
    // exactly (as readNumber finds its extent).
    static double convertNumber(const char *first, const char *last);
    // A field the grammar says is an unsigned number: blanks around it, an
    // optional sign ("-" negates modulo 2^32) and decimal digits, nothing
    // else, at most 32 bits. False for any other field ("0x100", "1a",
    // "8.5", "256abc", 99999999999), leaving `v` unchanged.
    static bool unsignedField(std::string_view field, uint32_t &v);
    // A field the grammar says is a number: blanks around it, an optional
    // sign, digits with at most one decimal point (".5" and "5." too) and
    // an optional exponent, nothing else. False for "0x10", "abc", "255|9".
    static bool numberField(std::string_view field, double &v);
    // The line as the grammars cut it: outside quoted texts every run of
    // blanks and tabs is one blank, no blank stands before a colon and one
    // follows it, leading blanks are gone (a run at the end stays one
    // blank). Quoted texts ("...", with \" inside) are kept byte for byte.
    // `out` is a view into `room`, valid until its next use. Returns true
    // when the line ends inside a quoted text.
    static bool normalize(std::string_view line, std::string &room, std::string_view &out);
    // The line without its leading blanks, when that is all normalize would
    // change but for blanks before colons, which every grammar takes (most
    // lines as tools write them): no copy is made. `openQuote` as normalize
    // returns it. False when the line needs normalize.
    static bool alreadyNormal(std::string_view line, std::string_view &out, bool &openQuote);
    // True when the line holds an odd number of quotes that are not
    // escaped: a text open at its start closes in it.
    static bool togglesQuote(std::string_view line);
    // The quoted text that opens at or after `start`: `field` holds what
    // stands between the quotes as written (an escaped quote \" stays two
    // bytes and does not close it) and `pos` becomes the index of the
    // closing quote. Fails, leaving `pos` unchanged, when either is missing.
    static bool takeText(std::string_view line, size_t start, std::string_view &field, size_t &pos);
    // Copies a text cut by takeText into `dst` (at most cap - 1 bytes and a
    // NUL), each escaped quote as the quote itself. A text longer than that
    // ends before the UTF-8 character the limit would split.
    static void copyText(char *dst, size_t cap, std::string_view text);
    // The length of the longest start of `text` no longer than `cap` bytes
    // that does not end inside a UTF-8 character.
    static size_t utf8Cut(std::string_view text, size_t cap);
    // True when the quote at `pos` closes a text as the grammar has it: a
    // blank, a semicolon or the end of the line follows. A quote followed
    // by anything else ("deg"C") leaves a stray one behind it.
    static bool closesText(std::string_view line, size_t pos);
};

} // namespace kemsig

struct DbcDatabase {
public:
    DbcDatabase();
    ~DbcDatabase();
    DbcDatabase(const DbcDatabase &) = delete;
    DbcDatabase &operator=(const DbcDatabase &) = delete;

    bool valid() const { return j1939_.valid(); }

    uint32_t messageKey(uint32_t id) const;

    // `forced`: -1 to find the file's encoding by the rule of kemsig.h, or
    // the KDBC_ENCODING_* value to read it in (KDBC_LoadFileAs).
    uint8_t loadFile(const char *path, int forced = -1);
    // What the last load made of its file.
    const DbcLoadReport &loadReport() const { return report_; }
    // Parses DBC text that is already in memory (the body of loadFile).
    void loadText(std::string_view text, int forced = -1);

    void setProtocol(int32_t p) { protocol_ = p; }
    int32_t protocol() const { return protocol_; }

    uint32_t messageCount() const { return uint32_t(messages_.size()); }
    bool messageByIndex(uint32_t index, DbcMessage *out);
    void insertMessage(const DbcMessage &m);
    void deleteMessage(uint32_t id);
    void clear();

    uint32_t valDescPairCount(uint32_t msgId, const char *name) const;
    uint32_t valDescPairs(uint32_t msgId, const char *name, DbcValDescPair *out, uint32_t maxCount) const;

    // frame: KCAN_CAN_OBJ (fdFlag 0, 8 data bytes) or KCAN_CANFD_OBJ (64).
    int32_t decode(const void *frame, int32_t fdFlag, DbcMessage *out);
    int32_t decodePlain(uint32_t id, const uint8_t *data, uint32_t len, DbcMessage *out);
    int32_t decodeJ1939(uint32_t id, const uint8_t *data, uint32_t len, DbcMessage *out);
    static uint32_t encode(uint8_t *data, uint32_t dataLen, const DbcMessage &m);

    kemsig::J1939Reassembler &j1939() { return j1939_; }

    // Line parsers; each returns whether the line parsed. Fields read before
    // a failing step stay written.
    static bool parseBoLine(std::string_view line, kemsig::StoredMessage &m);
    // With `bareSwitch`, a bare "m" mark is taken as a switch and reported
    // there (the caller keeps it only where an SG_MUL_VAL_ line names it);
    // without, such a line does not parse.
    static bool parseSgLine(std::string_view line, DbcSignal &s, bool *bareSwitch = nullptr);
    static bool parseValLine(std::string_view line, kemsig::ValDesc &v);
    static bool parseCmBoLine(std::string_view line, kemsig::MsgComment &c);
    static bool parseCmSgLine(std::string_view line, kemsig::SigComment &c);
    static bool parseValTypeLine(std::string_view line, kemsig::SigValType &v);

private:
    const kemsig::StoredMessage *findByKey(uint32_t key) const;
    int32_t decodeStored(const kemsig::StoredMessage &m, const uint8_t *data, uint32_t len, DbcMessage *out);
    void storeMessage(kemsig::StoredMessage &&m);
    void invalidateIndex() { indexValid_ = false; }

    kemsig::MessageMap messages_;
    int32_t protocol_ = KDBC_PROTOCOL_CAN;
    kemsig::J1939Reassembler j1939_;
    void indexValDescs();
    const kemsig::ValDesc *findValDesc(uint32_t msgId, const char *name) const;
    void clearValDescs();

    std::vector<kemsig::ValDesc> valDescs_;
    // The hash of each message id and signal name with the position of its
    // value table in valDescs_, sorted: one table per signal, found without
    // a search of the list.
    std::vector<std::pair<uint64_t, uint32_t>> valDescIndex_;
    std::vector<kemsig::MsgComment> msgComments_;
    std::vector<kemsig::SigComment> sigComments_;
    DbcLoadReport report_{};

    // Position of the last index lookup, so that reading the table by
    // ascending index does not walk the map from the start every time.
    bool indexValid_ = false;
    uint32_t index_ = 0;
    kemsig::MessageMap::const_iterator indexIt_;
};
