/*
 * Implements the text-based frame record's helpers. A strict integer reader parses identifier and
 * length texts. Other helpers convert messages to and from the adapter library's classic and CAN
 * FD records, give the labels for direction, format, type and protocol and read them back, read
 * the host clocks, and format hex. The receive converters fill strings from a prebuilt hex-pair
 * table and cached length texts. The send converters read the texts back through parseInt32 and
 * hexTextToBytes. When a QUserHostClock is installed, its readings replace the system clocks.
 */
#include "core/QUserCanMsg.h"
#include "core/QUserCanMsgRaw.h"
#include "core/QUserHostClock.h"

#include <QDateTime>
#include <QMetaType>

#include <array>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

// Upper-case digits, so idToText and bytesToHex always print 'A'..'F'.
const char kHexDigits[] = "0123456789ABCDEF";

// Maps each ASCII character to its hex value, with -1 for every other character, accepting both
// letter cases.
struct HexTable {
    int8_t value[128];
    constexpr HexTable() : value()
    {
        for (int i = 0; i < 128; ++i)
            value[i] = -1;
        for (int i = 0; i < 10; ++i)
            value['0' + i] = int8_t(i);
        for (int i = 0; i < 6; ++i) {
            value['a' + i] = int8_t(10 + i);
            value['A' + i] = int8_t(10 + i);
        }
    }
};
constexpr HexTable kHexTable;

// A character above ASCII gives -1, so full-width digits are rejected.
inline int hexValue(ushort c)
{
    return c < 128 ? kHexTable.value[c] : -1;
}

// In base 10, 'A'..'F' give values of 10 or more, so they are rejected here.
inline int digitValue(ushort c, int base)
{
    int v = hexValue(c);
    return (v >= 0 && v < base) ? v : -1;
}

inline bool isBlank(ushort c)
{
    // Accepts ASCII space and tab through carriage return, plus any non-ASCII character that QChar
    // counts as white space.
    return c == ' ' || (c >= '\t' && c <= '\r') || (c > 0x7F && QChar(c).isSpace());
}

// Decimal texts of 0..255, shared so that the receive path allocates nothing
// for the length text.
const std::array<QString, 256> &lengthTexts()
{
    // Built once at first use. Indexes 0..255 cover every value a byte-wide length can take.
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[i] = QString::number(i);
        return t;
    }();
    return texts;
}

const QString &defaultIdText()
{
    static const QString s = QStringLiteral("00000000");
    return s;
}
const QString &defaultLenText()
{
    static const QString s = QStringLiteral("8");
    return s;
}
const QString &defaultDataText()
{
    static const QString s = QStringLiteral("00 01 02 03 04 05 06 07");
    return s;
}

QString removeBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isBlank(c.unicode()))
            out.append(c);
    return out;
}

// Whole text as an integer in `base` (16 also takes a 0x prefix), surrounding
// white space allowed, with an optional sign; the result must fit [lo, hi].
bool parseInteger(const QString &text, int base, int64_t lo, int64_t hi, int64_t &value)
{
    const ushort *p = text.utf16();
    const ushort *end = p + text.size();
    while (p < end && isBlank(*p))
        ++p;
    while (end > p && isBlank(end[-1]))
        --end;
    bool negative = false;
    // At most one sign, and it comes before the prefix: "-0x10" reads as -16.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (base == 16 && end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    // Empty text, text that is only blanks, a lone sign and a bare "0x" all fail here.
    if (p == end)
        return false;
    uint64_t acc = 0;
    // Checking against this cap on each step keeps acc far from uint64 overflow. Values between 32
    // bits and the cap, such as "FFFFFFFFFF", pass here and are rejected by the range test below.
    const uint64_t limit = uint64_t(1) << 40; // far beyond 32 bits: stop early
    for (; p < end; ++p) {
        int d = digitValue(*p, base);
        // Any non-digit inside the text fails the parse, blanks included: "1 2" fails, so
        // isCanIdValid strips blanks first.
        if (d < 0)
            return false;
        acc = acc * uint64_t(base) + uint64_t(d);
        if (acc > limit)
            return false;
    }
    // acc is at most 2^40 here, so negating it in int64 cannot overflow.
    int64_t v = negative ? -int64_t(acc) : int64_t(acc);
    if (v < lo || v > hi)
        return false;
    // value is written only on success.
    value = v;
    return true;
}

int32_t parseIdValue(const QString &text, bool *ok)
{
    // Identifier texts are always hexadecimal and need no prefix: "7FF" reads as 2047.
    return parseInt32(text, 16, ok);
}

} // namespace

// ---------------------------------------------------------------------------

QUserCanMsg::QUserCanMsg()
    : idText(defaultIdText()), lenText(defaultLenText()), dataText(defaultDataText())
{
}

QUserCanMsg::QUserCanMsg(const QString &id, bool remote_, bool extended_, const QString &len, const QString &data)
    : idText(id), remote(remote_ ? 1 : 0), extended(extended_ ? 1 : 0), lenText(len), dataText(data)
{
}

int32_t QUserCanMsg::getId() const
{
    // The trailing space of idToText's "%08X " is trimmed, so those texts read back. "FFFFFFFF"
    // exceeds INT32_MAX and gives 0.
    return parseIdValue(idText, nullptr);
}

uint32_t QUserCanMsg::getLen() const
{
    int64_t v = 0;
    // The lower bound 0 makes a negative length text give 0.
    if (!parseInteger(lenText, 10, 0, 0xFFFFFFFFLL, v))
        return 0;
    return uint32_t(v);
}

void registerCanMsgMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<QUserCanMsg>("QUserCanMsg");
        qRegisterMetaType<QUserCanMsg *>("QUserCanMsg*");
        qRegisterMetaType<QVector<QUserCanMsg>>("QVector<QUserCanMsg>");
    });
}

int32_t parseInt32(const QString &text, int base, bool *ok)
{
    int64_t v = 0;
    bool good = parseInteger(text, base, INT32_MIN, INT32_MAX, v);
    if (ok)
        *ok = good;
    // A failed parse gives 0, so a caller that passes a null ok cannot tell "0" apart from bad
    // text.
    return good ? int32_t(v) : 0;
}

// ---- value-to-text ---------------------------------------------------------

QString getDirText(int lang, bool sent)
{
    if (lang == 0)
        return sent ? QStringLiteral("发送") : QStringLiteral("接收");
    if (lang == 1)
        return sent ? QStringLiteral("Send") : QStringLiteral("Receive");
    return QString();
}

QString getFrameFormatText(int lang, bool remote)
{
    if (lang == 0)
        return remote ? QStringLiteral("远程帧") : QStringLiteral("数据帧");
    if (lang == 1)
        return remote ? QStringLiteral("Remote") : QStringLiteral("Data");
    return QString();
}

QString getFrameTypeText(int lang, bool extended)
{
    if (lang == 0)
        return extended ? QStringLiteral("扩展帧") : QStringLiteral("标准帧");
    if (lang == 1)
        return extended ? QStringLiteral("Extend") : QStringLiteral("Standard");
    return QString();
}

// Codes 0..2 match QUserCanMsg::protocol. The two languages label FD differently, and
// getProtocolFromText accepts both labels.
QString getProtocolText(int lang, int protocol)
{
    if (lang == 0) {
        switch (protocol) {
        case 0: return QStringLiteral("CAN");
        case 1: return QStringLiteral("CANFD");
        case 2: return QStringLiteral("CANFD加速");
        default: return QString();
        }
    }
    if (lang == 1) {
        switch (protocol) {
        case 0: return QStringLiteral("CAN");
        case 1: return QStringLiteral("FD");
        case 2: return QStringLiteral("FDBRS");
        default: return QString();
        }
    }
    return QString();
}

// ---- text-to-value ---------------------------------------------------------

bool isSendText(const QString &text)
{
    // This is a substring test that defaults to true: empty or unrelated text counts as send.
    // isRemoteText and isExtendText likewise default to true.
    return !(text.contains(QStringLiteral("接收")) || text.contains(QStringLiteral("Receive")));
}

bool isRemoteText(const QString &text)
{
    return !(text.contains(QStringLiteral("数据帧")) || text.contains(QStringLiteral("Data")));
}

bool isExtendText(const QString &text)
{
    return !(text.contains(QStringLiteral("标准帧")) || text.contains(QStringLiteral("Standard")));
}

int getProtocolFromText(const QString &text)
{
    // Exact matches only; unknown text gives 0, the same as "CAN".
    if (text == QLatin1String("CAN"))
        return 0;
    if (text == QLatin1String("CANFD") || text == QLatin1String("FD"))
        return 1;
    if (text == QStringLiteral("CANFD加速") || text == QLatin1String("FDBRS"))
        return 2;
    return 0;
}

// ---- identifiers -----------------------------------------------------------

bool isCanIdValid(bool extended, QString idText)
{
    const QString digits = removeBlanks(idText);
    bool ok = false;
    const int32_t v = parseIdValue(digits, &ok);
    // Without the ok test an empty or unparsable text ("", "xyz") reads as
    // 0 and passes; without v < 0 one out of 32 bits ("FFFFFFFF") does.
    if (!ok || v < 0)
        return false;
    // Example: standard "800" sets bit 11 and is invalid, while "7FF" passes.
    const uint32_t mask = extended ? 0x1FFFFFFFu : 0x7FFu;
    return (uint32_t(v) & ~mask) == 0;
}

bool formatCanIdText(bool extended, QString &idText)
{
    // Text that does not parse becomes "00000000 ". Other values are masked: "-1" with extended
    // gives "1FFFFFFF ", and standard "FFF" gives "000007FF ".
    const int32_t v = parseIdValue(removeBlanks(idText), nullptr);
    const uint32_t mask = extended ? 0x1FFFFFFFu : 0x7FFu;
    idText = idToText(uint32_t(v) & mask);
    return true;
}

// ---- host time -------------------------------------------------------------

int64_t getCurrentMs()
{
    if (QUserHostClock *c = QUserHostClock::installed())
        return c->nowMs();
    return QDateTime::currentMSecsSinceEpoch();
}

int64_t getSteadyMs()
{
    if (QUserHostClock *c = QUserHostClock::installed())
        return c->steadyMs();
    using namespace std::chrono;
    // steady_clock counts from its own epoch and not from wall time, so only differences between
    // readings mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t getElapsedMs(int64_t startMs)
{
    const int64_t now = getSteadyMs();
    if (startMs <= now)
        return now - startMs;
    // A start later than now is taken as a counter that wrapped: the distance from start to the
    // top of the uint64 range is added to now. The sum uses unsigned arithmetic.
    return int64_t(uint64_t(now) + (~uint64_t(0) - uint64_t(startMs)));
}

// ---- data texts ------------------------------------------------------------

bool insertSeparator(QString &text, const QString &separator, int n)
{
    if (n < 1)
        return true;
    // Positions len-n, len-2n, ... (> 0) of the original text; inserting from
    // the highest leaves the lower positions where they were.
    for (int pos = text.size() - n; pos > 0; pos -= n)
        text.insert(pos, separator);
    return true;
}

bool fitDataText(bool spaced, int byteCount, QString &text)
{
    // Null text fails, while empty but non-null text is padded.
    if (byteCount < 0 || text.isNull())
        return false;
    const int want = 2 * byteCount;
    // Works on bare digits. For example, byteCount 3 with "AB" becomes "AB0000", and spaced it
    // becomes "AB 00 00".
    if (text.size() < want)
        text.append(QString(want - text.size(), QLatin1Char('0')));
    else if (text.size() > want)
        text.truncate(want);
    if (spaced)
        insertSeparator(text, QStringLiteral(" "), 2);
    return true;
}

// ---- fast text helpers -----------------------------------------------------

namespace {

// Each byte's two hexadecimal digits as UTF-16: a received frame's texts
// are made of them, two characters a step.
struct HexPairs {
    // One entry per byte value, two UTF-16 units each, built once by hexPairs.
    char16_t pair[256][2];
    HexPairs()
    {
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = char16_t(kHexDigits[b >> 4]);
            pair[b][1] = char16_t(kHexDigits[b & 0xF]);
        }
    }
};

const HexPairs &hexPairs()
{
    static const HexPairs pairs;
    return pairs;
}

} // namespace

QString idToText(uint32_t id)
{
    static_assert(sizeof(QChar) == sizeof(char16_t), "QChar is one UTF-16 unit");
    const HexPairs &hex = hexPairs();
    // Eight digits plus a trailing space, the "%08X " form.
    QString s(9, Qt::Uninitialized);
    QChar *d = s.data();
    // Each step writes the lowest remaining byte into the next pair back from the end, so the most
    // significant byte comes first: 0x123 gives "00000123 ".
    for (int i = 3; i >= 0; --i) {
        std::memcpy(d + 2 * i, hex.pair[id & 0xFF], sizeof hex.pair[0]);
        id >>= 8;
    }
    d[8] = QLatin1Char(' ');
    return s;
}

QString bytesToHex(const uint8_t *data, int count)
{
    // Returns an empty string that is not null.
    if (count <= 0)
        return QString(QLatin1String(""));
    const HexPairs &hex = hexPairs();
    QString s(2 * count, Qt::Uninitialized);
    QChar *d = s.data();
    for (int i = 0; i < count; ++i)
        std::memcpy(d + 2 * i, hex.pair[data[i]], sizeof hex.pair[0]);
    return s;
}

int hexTextToBytes(const QString &text, uint8_t *out, int capacity)
{
    const ushort *p = text.utf16();
    const int size = text.size();
    if (capacity <= 0)
        return 0;
    // Quick path for digit pairs without separators, the form received
    // frames carry: the general rule below gives the same bytes for it.
    if ((size & 1) == 0) {
        const int bytes = size / 2 < capacity ? size / 2 : capacity;
        int i = 0;
        for (; i < bytes; ++i) {
            const int hi = hexValue(p[2 * i]);
            const int lo = hexValue(p[2 * i + 1]);
            // The OR is negative only if either value is -1. Any character that is not a hex digit
            // leaves the quick path.
            if ((hi | lo) < 0)
                break;
            out[i] = uint8_t(hi << 4 | lo);
        }
        if (i == bytes) {
            // Once capacity is reached, the rest must still be pure hex. Otherwise the digit
            // count, and with it the pairing, may differ, so the general path below works it out
            // again.
            int k = 2 * bytes;
            while (k < size && hexValue(p[k]) >= 0)
                ++k;
            if (k == size)
                return bytes;
        }
    }
    int digits = 0;
    for (int i = 0; i < size; ++i)
        if (hexValue(p[i]) >= 0)
            ++digits;
    if (digits == 0)
        return 0;
    int written = 0;
    // Pairs are taken from the end, so an odd count leaves the first digit a
    // byte of its own.
    bool high = (digits % 2) == 0;
    int cur = 0;
    // Stops at capacity, so the bytes dropped are those at the end.
    for (int i = 0; i < size && written < capacity; ++i) {
        int v = hexValue(p[i]);
        if (v < 0)
            continue;
        if (high) {
            cur = v << 4;
            high = false;
        } else {
            out[written++] = uint8_t(cur | v);
            cur = 0;
            high = true;
        }
    }
    return written;
}

// ---- conversions -----------------------------------------------------------

int msgToCanObj(const QUserCanMsg &msg, KCAN_CAN_OBJ &obj)
{
    // Classic only. A CAN FD message gives 0 and leaves obj as it was.
    if (msg.protocol != 0)
        return 0;
    // Zeroing first leaves every unused data byte and field at 0.
    std::memset(&obj, 0, sizeof obj);
    obj.SendType = msg.sendType;
    obj.RemoteFlag = msg.remote ? 1 : 0;
    obj.ExternFlag = msg.extended ? 1 : 0;
    obj.ID = uint32_t(parseIdValue(msg.idText, nullptr));
    obj.DataLen = uint8_t(parseInt32(msg.lenText, 10, nullptr));
    // Fills up to the full Data array whatever DataLen says. Digits beyond the array's size are
    // dropped.
    hexTextToBytes(msg.dataText, obj.Data, int(sizeof obj.Data));
    return 1;
}

int msgToCanFdObj(const QUserCanMsg &msg, KCAN_CANFD_OBJ &obj)
{
    // Protocol 2 sets no flag by itself: FdFlag comes straight from fdFlags.
    if (msg.protocol == 0)
        return 0;
    std::memset(&obj, 0, sizeof obj);
    obj.SendType = msg.sendType;
    // Only the value 1 counts here, whereas the classic path accepts any nonzero value.
    obj.RemoteFlag = msg.remote == 1 ? 1 : 0;
    obj.ExternFlag = msg.extended == 1 ? 1 : 0;
    obj.ID = uint32_t(parseIdValue(msg.idText, nullptr)) & 0x1FFFFFFFu;
    obj.DataLen = uint8_t(parseInt32(msg.lenText, 10, nullptr));
    obj.FdFlag = msg.fdFlags;
    hexTextToBytes(msg.dataText, obj.Data, int(sizeof obj.Data));
    return 1;
}

namespace {
// Serves both record types through their shared field names.
template <typename Obj>
void fillFromObj(const Obj &obj, int maxData, QUserCanMsg &msg)
{
    msg.idText = idToText(obj.ID & 0x1FFFFFFFu);
    msg.remote = obj.RemoteFlag ? 1 : 0;
    msg.extended = obj.ExternFlag ? 1 : 0;
    if (msg.remote) {
        // A remote frame gets length "0" and empty data, whatever its DataLen is.
        msg.lenText = lengthTexts()[0];
        msg.dataText = QString(QLatin1String(""));
    } else {
        // The length text shows DataLen as it stands, while the data stops at maxData: DataLen 12
        // in a classic record gives "12" with 8 bytes of data.
        msg.lenText = lengthTexts()[obj.DataLen];
        msg.dataText = bytesToHex(obj.Data, obj.DataLen < maxData ? obj.DataLen : maxData);
    }
    msg.devTime = obj.TimeStamp;
}
} // namespace

void canObjToMsg(const KCAN_CAN_OBJ &obj, QUserCanMsg &msg)
{
    fillFromObj(obj, 8, msg);
    msg.protocol = 0;
}

void canFdObjToMsg(const KCAN_CANFD_OBJ &obj, QUserCanMsg &msg)
{
    fillFromObj(obj, 64, msg);
    msg.fdFlags = obj.FdFlag;
    msg.protocol = (obj.FdFlag & KCAN_FD_FLAG_BRS) ? 2 : 1;
}

// ---- binary frames -----------------------------------------------------------

void rawToMsg(const QUserCanMsgRaw &raw, QUserCanMsg &msg)
{
    msg.idText = idToText(raw.id);
    msg.protocol = raw.protocol;
    msg.remote = raw.remote;
    msg.extended = raw.extended;
    msg.fdFlags = raw.fdFlags;
    msg.lenText = lengthTexts()[raw.len];
    // The data is capped at 64 bytes from dataLen, while the length text comes from the separate
    // len field.
    const int n = raw.dataLen > 64 ? 64 : raw.dataLen;
    if (raw.remote)
        msg.dataText.clear();
    else
        msg.dataText = bytesToHex(raw.data, n);
    // Unlike the record converters, this copies direction, channel and both times.
    msg.direction = raw.direction;
    msg.channel = raw.channel;
    msg.devTime = raw.devTime;
    msg.hostTime = raw.hostTime;
}
