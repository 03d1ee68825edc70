/*
 * kemsig: the DBC database library.
 *
 * Records exchanged with a caller of the KDBC_ functions. They are a binary
 * interface: little-endian, every offset and size fixed, padding bytes part
 * of the layout. The caller owns every record it passes; the library copies
 * into and out of them and hands out nothing but the handle.
 *
 * Every text field holds UTF-8 (the encoding of a file, UTF-8, code page
 * 936 or code page 1252, is decided from the whole file by one rule, told
 * beside the KDBC_ENCODING_* constants, and its lines are converted before
 * they are cut), and every length limit counts bytes.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(KEMSIG_BUILD_SHARED)
#    define KEMSIG_API __declspec(dllexport)
#  else
#    define KEMSIG_API
#  endif
#else
#  define KEMSIG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define KDBC_MAX_SIGNALS 256
#define KDBC_MAX_VALDESC_PAIRS 16
#define KDBC_J1939_MAX_BYTES 1792

/* KDBC_LoadFile reads regular files of at most this many bytes (64 MiB,
 * far beyond any real DBC file); folders, devices, pipes and larger files
 * are refused like a file that cannot be opened. */
#define KDBC_MAX_FILE_BYTES (64u * 1024u * 1024u)

/* Protocols of a handle. */
#define KDBC_PROTOCOL_J1939 0
#define KDBC_PROTOCOL_CAN 1

/* Multiplexer kinds of DbcSignal::multiplexerType. KDBC_Decode extracts
 * every signal of the message whatever its switch holds; a multiplexed
 * signal belongs to a frame only when the message's switch (its first
 * KDBC_MUX_SWITCH signal) lies in the frame and holds the signal's
 * multiplexerValue. A message with no switch (its line missing or not
 * read) has no pages: its multiplexed signals belong to no frame. */
#define KDBC_MUX_NONE 0
#define KDBC_MUX_MULTIPLEXED 1
#define KDBC_MUX_SWITCH 2

/* Value types of DbcSignal::valType, from the file's SIG_VALTYPE_ lines:
 * an integer field, or the bits of an IEEE 754 single or double. */
#define KDBC_VALTYPE_INTEGER 0
#define KDBC_VALTYPE_FLOAT 1
#define KDBC_VALTYPE_DOUBLE 2

/* One signal, 400 bytes. */
typedef struct DbcSignal {
    int32_t nStartBit;        /* start bit as written in the file */
    int32_t nLen;             /* length in bits, 0..64 */
    double nFactor;           /* physical = raw * factor + offset */
    double nOffset;
    double nMin;
    double nMax;
    uint64_t nRawValue;       /* the bit field, zero-extended */
    uint8_t isSigned;         /* 1: two's complement field */
    uint8_t isMotorola;       /* 1: big-endian (byte order 0), 0: Intel */
    uint8_t multiplexerType;  /* KDBC_MUX_* */
    uint8_t valType;          /* KDBC_VALTYPE_* */
    int32_t multiplexerValue; /* the number after "m" */
    char unit[11];
    char strName[128];
    char strComment[201];
    uint8_t reserved[4];
} DbcSignal;

/* One message, 102768 bytes. */
typedef struct DbcMessage {
    uint32_t nSignalCount;    /* used entries of sSignals, 0..256 */
    uint32_t nID;             /* as written: bit 31 the extended flag; bits 0-28: identifier */
    uint32_t nSize;           /* data length in bytes */
    uint32_t reserved;
    double nCycleTime;        /* milliseconds; left 0 by the parser */
    uint8_t nExtend;          /* 1: extended frame (bit 31 of nID, or an identifier above 0x7FF) */
    uint8_t padding0[7];
    DbcSignal sSignals[KDBC_MAX_SIGNALS];
    char strName[128];
    char strComment[201];
    uint8_t padding1[7];
} DbcMessage;

/* Encodings a file was read in (DbcLoadReport::nEncoding). One rule
 * decides, from the whole file; its body is the file after a UTF-8
 * byte-order mark (EF BB BF):
 * 1. A body with no byte above ASCII is ASCII (UTF-8 BOM with a mark).
 * 2. A body of well-formed UTF-8 is UTF-8 (UTF-8 BOM with a mark), whatever
 *    script it is written in. One exception, for short GBK texts whose
 *    bytes are UTF-8 by chance ("状态" D7 B4 CC AC reads "״̬" in UTF-8).
 *    It is weighed over every run of bytes above ASCII (a word) of the
 *    body; a run of Latin-1 signs alone ("°", "µ") weighs nothing. The body
 *    is code page 936 (GBK_BOM behind a mark) only when every character
 *    above ASCII has two bytes, every run is Chinese in GBK (pairs of the
 *    GB2312 set; one character inside an ASCII word is none where UTF-8
 *    reads a letter of a European word there: a letter of Latin-1 or
 *    Latin Extended-A, no lower-case letter running into an upper-case
 *    one, in a word of three letters or more, "Müller"; it is unusual
 *    where it reads a Latin letter of no such word, "Lamp前Left" as
 *    "LampǰLeft", a letter of another script or a mark below the letter,
 *    "A小B" as "AСB", and is weighed as any run where it reads no text,
 *    "A桶B" as "AͰB") and, taken together, its UTF-8 reading is no text:
 *    - runs UTF-8 makes no text of: a character no living orthography
 *      writes (C1 controls, archaic Greek and Cyrillic, unassigned places:
 *      "ϵͳ" for "系统", "ѧ" for "学"), a combining mark on no Latin
 *      letter (a stress mark on a Cyrillic vowel, U+0301, is no GB2312
 *      pair, so its run is never weighed), a Hebrew point on any letter,
 *      or a script's own punctuation on no letter of its script;
 *    - runs of a letter alone, weighed as those of no text: a modifier
 *      letter (U+02B0-U+02FF, "ˮ" for "水") on no letter, a letter beyond
 *      the Latin, Greek and basic Cyrillic ones (U+0400-U+045F) standing
 *      alone as a word ("һ" for "一", "վ" for "站"), a digit, mark or sign
 *      of the blocks from Arabic on alone, or a letter of them alone
 *      against an ASCII letter or digit ("29ݭ");
 *    - runs beside ASCII letters: a word whose ASCII letters stand beside
 *      letters of another script but Greek, before or after them ("Uпит",
 *      "питU", "CANшины"), as engineers write units and bus names;
 *    - runs of unusual words: a word of two scripts among its letters of
 *      two bytes but for Latin with Greek ("дλ" for "写位"), a letter
 *      beyond those alphabets ("қ", Armenian, Hebrew), a mark or a
 *      modifier letter on a Latin letter of two bytes ("ģʽ" for "模式");
 *    - runs of text: all others, words of letters from Arabic on
 *      (U+0600-U+07FF) among them, and such a letter alone ("ب" for "亘"):
 *      their bytes are hanzi of GB2312 level 2, but those scripts' files
 *      hold such letters as often as GBK files such hanzi (a doubt).
 *    It is code page 936 when the runs of no text, unusual and beside
 *    ASCII letters together are at least as many as the runs of text and
 *    one of no text is there, or, with none of no text, when an unusual
 *    run is there and the unusual and beside runs outnumber those of text.
 *    So one word never decides against the others, and a word beside
 *    ASCII letters never decides at all. Where both readings hold, the
 *    doubt is told (nEncodingDoubtLine): a body read as UTF-8 every run
 *    of which is Chinese in GBK and that holds more than Latin-1 signs, or
 *    Latin-1 signs alone none of which is a unit sign where units stand
 *    ("1路" … "16路" is "1·" … "16·", "楼" alone "¥"), or one read as code
 *    page 936 that holds a run of text or no run of no text (letters alone
 *    are text to UTF-8), or a unit sign (below), with a mark or without;
 *    behind a mark, a body read as code page 936 is always in doubt (the
 *    mark says UTF-8). A character of three or four bytes keeps the body
 *    UTF-8.
 * 3. A body well-formed but for lone bytes (a byte above ASCII between
 *    ASCII bytes: stray bytes, each counted) that holds well-formed
 *    multi-byte sequences is UTF-8 too (UTF-8 BOM with a mark); so is a
 *    body more of whose runs are UTF-8 that GBK pairs do not form by chance
 *    (a character of three or four bytes, no Chinese in GBK, or Chinese in
 *    UTF-8 that lost a byte: every stretch that is no UTF-8 two bytes, a
 *    lead of three with one trail or two trails without their lead, beside
 *    at least as many ideographs whole) or of unit signs where units stand
 *    ("°" before C or F, "±" before a digit, "µ" before a letter, "²" and
 *    "³" after one but before none: "°F", "±5%", "µs", "m²") than runs of GBK pairs that
 *    are no UTF-8 (texts from another editor). Other Latin-1 signs, and
 *    these elsewhere, are hanzi of GB2312 as often ("1路" reads "1·", "1楼"
 *    "1¥") and weigh for neither.
 *    A run of two lower-case code page 1252 letters ("Größe", "öö"), and a
 *    run that may be one character of UTF-8 that lost a byte, count for
 *    neither; with no GBK pairs of their own, such letters beside UTF-8
 *    that GBK reads as Chinese too keep the body UTF-8. Where the signs
 *    decide, or the body is read as code page 936 beside them, the first
 *    sign is the doubt.
 * 4. Any other body behind a mark is code page 936 (GBK_BOM).
 * 5. Without a mark: code page 1252 when its bytes above ASCII stand alone
 *    or as two lower-case letters inside a word and code page 1252 defines
 *    each, and no byte alone is a GBK lead whose ASCII trail (40-7E) makes
 *    a pair no code page 1252 word holds: the lead no letter of it (but
 *    "°" before C or F), the trail no ASCII letter, or a lower-case letter
 *    before an upper-case one ("錯誤" E5 65 D5 60 is "åeÕ`", "關閉" EA 50
 *    E9 5D "êPé]"); else code page 936.
 * Each line keeps its own encoding where the file's does not read it: in a
 * UTF-8 file a line that is no UTF-8 but GBK pairs (lead 81-FE, trail
 * 80-FE, no lone byte beside ASCII) is read in code page 936, unless it is
 * Chinese in UTF-8 that lost a byte (also one character alone, where no
 * character of two bytes stands in the line) or holds two code page 1252
 * letters against an ASCII letter, or only such pairs ("Größe", "öö": no
 * Chinese; their bytes are counted as bad); a line that is no UTF-8 (nor
 * Chinese in UTF-8 that lost a byte) whose bytes above ASCII stand as words
 * of code page 1252, each defined by it (two lower-case letters against an
 * ASCII letter, "Größe", "gemäß"; one letter against one, "Pédale", whose
 * ASCII trail makes no pair that rule 5 gives to GBK; a unit sign where
 * units stand, "°C"; one letter at least) is read in code page 1252, told
 * in doubt where GBK reads it whole too ("P閐ale"); a line whose every text above
 * ASCII is one hanzi of GB2312 ("0 \"Off\" 1 \"开\"") is code page 936
 * still, told in doubt where it may be either of those;
 * in a code page 936 file a line of well-formed UTF-8 with a character of
 * three or four bytes is read in UTF-8 (told in doubt where GBK reads it
 * whole too), unless it is pairs of GB2312 whose UTF-8 holds a character
 * of no block texts are written in (as GBK pairs form by chance), or GBK
 * reads it whole with a pair whose ASCII trail no code page 1252 word
 * holds and its UTF-8 holds no CJK character ("電機" as "늙C": GBK, in
 * doubt); so is a line of well-formed UTF-8 of two-byte characters each
 * run of which is a text in UTF-8 (as the weighing of rule 2 reads it)
 * with a proof no Chinese text gives: Latin letters between ASCII letters
 * that GBK reads as no Chinese or that stand as a European word does
 * (above: "Spannung für", "f眉r" in GBK; not "Lamp前Left"), or such
 * letters beside ASCII letters in two places ("Velocità più"), a European
 * word GBK reads as no character of GB2312 ("Öl"), or a word of three
 * letters or more with a pair beyond GB2312 ("Напряжение"); and so is one
 * of Chinese in UTF-8 that lost a byte (the broken bytes counted). A line
 * that stays code page 936 though UTF-8 reads it whole as text, Latin-1
 * signs or Latin letters touching ASCII letters among it ("Lamp前Left",
 * "1路", "Copyright © 2023" from a UTF-8 editor), is in doubt.
 * Bytes the encoding cannot decode read as U+FFFD and are counted
 * (nBadBytes): UTF-8 one U+FFFD for each longest start of a sequence that
 * breaks off, GBK and code page 1252 one for each byte that begins no
 * character. */
#define KDBC_ENCODING_ASCII 0
#define KDBC_ENCODING_UTF8 1
#define KDBC_ENCODING_UTF8_BOM 2
#define KDBC_ENCODING_GBK 3   /* code page 936 */
#define KDBC_ENCODING_CP1252 4
#define KDBC_ENCODING_GBK_BOM 5 /* code page 936 behind a UTF-8 byte-order mark */

/* What the last KDBC_LoadFile made of its file, 44 bytes. Line numbers
 * count from 1; 0 stands for none. Lines end at LF, CR LF or CR alone.
 *
 * The file is read as statements of tokens: a quoted text is one token
 * wherever its lines end, so a statement whose text is still open at the
 * end of its line (a comment, a value table, an attribute) goes on to the
 * line that closes it, and the lines between are text whatever they begin
 * with ("BO_ 512 X: 8 ECU" inside a comment makes no message). Such a
 * statement must end there with its semicolon, every text of it closed by
 * a quote followed by a blank, a semicolon or the line's end; it is read
 * or counted whole, each of its lines counted, and a message or signal
 * comment keeps its line breaks as LF. A line whose text is left open and
 * does not make such a statement (a stray quote, as in "Diagonal 7" panel")
 * is one damaged line, and the lines after it are read as they stand.
 *
 * Each statement kind kemsig reads (BO_, SG_, VAL_, CM_ BO_, CM_ SG_,
 * SIG_VALTYPE_) has one rule, and a statement either matches it or is a
 * damaged line, counted with its line number:
 * - a field the grammar has as a number must be one ("0x100", "1a", "8.5",
 *   "(abc,0)" are not);
 * - BO_ id name: size sender: a name, a size of at most 64 bytes, an
 *   identifier of 29 bits and the extended flag (bit 31), or the pseudo
 *   message of signals sent by no frame (bit 30 alone, 0x40000000, or with
 *   bit 31, 0xC0000000); bit 30 beside a frame's identifier is no part of
 *   it (1073743490, 0x40000000 | 0x682, is the standard frame 0x682), bit 29
 *   is refused. A message is an extended frame when bit 31 is
 *   written or its identifier is above 0x7FF (files write 29-bit
 *   identifiers without the flag too), else a standard one; nExtend tells
 *   which, and nID stays as written. Messages are kept by identifier and
 *   kind: standard and extended frames of one identifier are two messages,
 *   and a frame is decoded only by the message of its own kind; the pseudo
 *   message is listed but decodes no frame. Every statement that names a
 *   message (CM_, VAL_, SIG_VALTYPE_, SG_MUL_VAL_) and the value-table
 *   lookups (KDBC_GetValDescPair*) find it by the same rule, whichever form
 *   of its identifier each writes;
 * - SG_ name [mark] : start|length@order sign (factor,offset) [min|max]
 *   "unit" receivers: a name; a mark "M", "m" and a page number, or a bare
 *   "m" where an SG_MUL_VAL_ line of its message names the signal as the
 *   switch (it is then the switch, KDBC_MUX_SWITCH); a SG_ line before any
 *   BO_ line, after a BO_ line that did not parse (no such message is kept)
 *   or past the 256 signals a message holds is damaged too. A field past
 *   the message's data is counted as a damaged line but kept: it decodes
 *   from frames long enough to carry its bits (the pseudo message has no
 *   data to hold it to; a message of at most 8 bytes with a 29-bit
 *   identifier holds fields of up to KDBC_J1939_MAX_BYTES, as a J1939 group
 *   by the transport protocol may);
 * - VAL_ id name value "text" ... ;: every value with its text, and the
 *   semicolon; a damaged line leaves the table read before it in place
 *   (the last VAL_ line of a signal that parses holds);
 * - CM_ BO_ id "text"; and CM_ SG_ id name "text";.
 * A line that is no DBC statement at all is damaged too. Cut lines
 * (nCutLines) are damaged lines as well: a VAL_ line with more than the 16
 * pairs a table holds (the first 16 are kept), and a BO_ line whose
 * identifier and kind an earlier BO_ line has, with its SG_ lines (the
 * first message is kept, as frames decode by the first message of their
 * identifier). Texts longer than their field end before the UTF-8
 * character the limit would split. Lines of the kinds kemsig leaves unread
 * (NS_, BS_, BU_ and a node list's names on the lines after it, BA_DEF_,
 * BA_, VAL_TABLE_, EV_, SIG_GROUP_, general, node and variable comments
 * and the like) are never counted. Extended multiplexing (SG_MUL_VAL_
 * lines and cascaded switches marked like "m3M") is not read but for the
 * switch an SG_MUL_VAL_ line names: such a file's multiplexed signals
 * follow their plain m/M marks only. */
typedef struct DbcLoadReport {
    uint32_t nLines;             /* lines in the file */
    uint32_t nReadLines;         /* lines read into the tables */
    uint32_t nDamagedLines;      /* lines that could not be read */
    uint32_t nFirstDamagedLine;
    uint32_t nExtMuxLines;       /* lines of extended multiplexing, not read */
    uint32_t nFirstExtMuxLine;
    uint32_t nEncoding;          /* KDBC_ENCODING_* */
    uint32_t nCutLines;          /* of the damaged lines, those cut by a limit (below) */
    uint32_t nBadBytes;          /* bytes the encoding could not decode, read as U+FFFD */
    uint32_t nFirstBadByteLine;  /* the line of the first of them */
    uint32_t nEncodingDoubtLine; /* the first line of a text UTF-8 and code page 936 both read as a text:
                                    the file's encoding, or that line's, is in doubt (rule 2 of the
                                    encodings and the lines kept in their own); 0 none */
} DbcLoadReport;

/* One value description, 144 bytes. */
typedef struct DbcValDescPair {
    double value;
    char text[136];           /* at most 128 bytes and a NUL */
} DbcValDescPair;

#ifdef __cplusplus
#  define KEMSIG_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#  define KEMSIG_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

KEMSIG_STATIC_ASSERT(sizeof(DbcSignal) == 400, "DbcSignal size");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, nStartBit) == 0, "DbcSignal.nStartBit");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, nLen) == 4, "DbcSignal.nLen");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, nFactor) == 8, "DbcSignal.nFactor");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, nOffset) == 16, "DbcSignal.nOffset");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, nMin) == 24, "DbcSignal.nMin");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, nMax) == 32, "DbcSignal.nMax");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, nRawValue) == 40, "DbcSignal.nRawValue");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, isSigned) == 48, "DbcSignal.isSigned");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, isMotorola) == 49, "DbcSignal.isMotorola");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, multiplexerType) == 50, "DbcSignal.multiplexerType");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, valType) == 51, "DbcSignal.valType");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, multiplexerValue) == 52, "DbcSignal.multiplexerValue");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, unit) == 56, "DbcSignal.unit");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, strName) == 67, "DbcSignal.strName");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, strComment) == 195, "DbcSignal.strComment");
KEMSIG_STATIC_ASSERT(offsetof(DbcSignal, reserved) == 396, "DbcSignal.reserved");

KEMSIG_STATIC_ASSERT(sizeof(DbcMessage) == 102768, "DbcMessage size");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, nSignalCount) == 0, "DbcMessage.nSignalCount");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, nID) == 4, "DbcMessage.nID");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, nSize) == 8, "DbcMessage.nSize");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, reserved) == 12, "DbcMessage.reserved");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, nCycleTime) == 16, "DbcMessage.nCycleTime");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, nExtend) == 24, "DbcMessage.nExtend");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, padding0) == 25, "DbcMessage.padding0");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, sSignals) == 32, "DbcMessage.sSignals");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, strName) == 102432, "DbcMessage.strName");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, strComment) == 102560, "DbcMessage.strComment");
KEMSIG_STATIC_ASSERT(offsetof(DbcMessage, padding1) == 102761, "DbcMessage.padding1");

KEMSIG_STATIC_ASSERT(sizeof(DbcLoadReport) == 44, "DbcLoadReport size");
KEMSIG_STATIC_ASSERT(offsetof(DbcLoadReport, nDamagedLines) == 8, "DbcLoadReport.nDamagedLines");
KEMSIG_STATIC_ASSERT(offsetof(DbcLoadReport, nEncoding) == 24, "DbcLoadReport.nEncoding");
KEMSIG_STATIC_ASSERT(offsetof(DbcLoadReport, nBadBytes) == 32, "DbcLoadReport.nBadBytes");
KEMSIG_STATIC_ASSERT(offsetof(DbcLoadReport, nEncodingDoubtLine) == 40, "DbcLoadReport.nEncodingDoubtLine");

KEMSIG_STATIC_ASSERT(sizeof(DbcValDescPair) == 144, "DbcValDescPair size");
KEMSIG_STATIC_ASSERT(offsetof(DbcValDescPair, value) == 0, "DbcValDescPair.value");
KEMSIG_STATIC_ASSERT(offsetof(DbcValDescPair, text) == 8, "DbcValDescPair.text");

/* The handle: one DBC database, used by one thread at a time.
 *
 * No C++ exception ever leaves a KDBC_ function: each one catches at its
 * boundary (running out of memory while loading, for instance) and returns
 * its failure value (0, -1 for KDBC_Decode, a null handle for KDBC_Init). */
typedef struct DbcDatabase DbcDatabase;

KEMSIG_API DbcDatabase *KDBC_Init(void);
KEMSIG_API uint8_t KDBC_LoadFile(DbcDatabase *db, const char *path);
/* KDBC_LoadFile with the file read in the encoding the caller names in
 * place of the one the rule above would find: KDBC_ENCODING_UTF8,
 * KDBC_ENCODING_GBK or KDBC_ENCODING_CP1252 (a file behind a byte-order
 * mark is then UTF8_BOM or GBK_BOM in the report). Every line is read in
 * the named encoding, none kept in its own; bytes it cannot decode are
 * counted as ever, and nEncodingDoubtLine is the first line that
 * KDBC_LoadFile (the rule above, with the lines it keeps in their own)
 * reads otherwise with no doubt of its own there (a doubt it told, of the
 * file's encoding or of that line's, is the caller's choice to settle),
 * 0 where there is none. 0 for any other encoding, and where
 * KDBC_LoadFile gives 0. */
KEMSIG_API uint8_t KDBC_LoadFileAs(DbcDatabase *db, const char *path, uint32_t encoding);
KEMSIG_API uint8_t KDBC_SetProtocol(DbcDatabase *db, int32_t protocol);
KEMSIG_API uint8_t KDBC_GetProtocol(DbcDatabase *db);
KEMSIG_API uint32_t KDBC_GetMessageCount(DbcDatabase *db);
KEMSIG_API uint8_t KDBC_GetMessageByIndex(DbcDatabase *db, uint32_t index, DbcMessage *out);
KEMSIG_API uint32_t KDBC_GetValDescPairCount(DbcDatabase *db, uint32_t msgId, const char *signalName);
KEMSIG_API uint32_t KDBC_GetValDescPair(DbcDatabase *db, uint32_t msgId, const char *signalName,
                                        DbcValDescPair *out, uint32_t maxCount);
/* frame: a KCAN_CAN_OBJ (fdFlag 0) or a KCAN_CANFD_OBJ (fdFlag non-zero). */
KEMSIG_API int32_t KDBC_Decode(DbcDatabase *db, const void *frame, int32_t fdFlag, DbcMessage *out);
KEMSIG_API uint32_t KDBC_Encode(DbcDatabase *db, uint8_t *data, uint32_t dataLen, const DbcMessage *msg);
KEMSIG_API uint8_t KDBC_ClrMessage(DbcDatabase *db);
KEMSIG_API uint8_t KDBC_InsertMessage(DbcDatabase *db, const DbcMessage *msg);
KEMSIG_API uint8_t KDBC_DeleteMessage(DbcDatabase *db, uint32_t id);
KEMSIG_API double KDBC_CalcPhysicalValue(const DbcSignal *sig, uint64_t raw);
KEMSIG_API int64_t KDBC_CalcRawValue(const DbcSignal *sig, double physical);
KEMSIG_API void KDBC_Release(DbcDatabase *db);
/* Copies the report of the handle's last KDBC_LoadFile (all zero before the
 * first, and after a file that could not be opened); 0 for a null handle or
 * output, else 1. It fills the 40 bytes up to nEncodingDoubtLine and no
 * more, the report's size before that field came, so a caller built with
 * the shorter report is never written past; nEncodingDoubtLine is read with
 * KDBC_GetLoadReportSized. */
KEMSIG_API uint8_t KDBC_GetLoadReport(DbcDatabase *db, DbcLoadReport *out);
/* The same report, its first `size` bytes (at most sizeof(DbcLoadReport)):
 * pass the size of the report the caller was built with. 0 for a null
 * handle or output, else 1. */
KEMSIG_API uint8_t KDBC_GetLoadReportSized(DbcDatabase *db, DbcLoadReport *out, uint32_t size);

#ifdef __cplusplus
}
#endif
