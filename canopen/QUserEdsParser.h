#pragma once
// Reader of CANopen electronic data sheets (the INI-like EDS text) into the
// object dictionary, plus the eight PDO records the PDO configuration edits
// and the SDO transfer lists that write them to a device or read them back.
//
// The reader is tolerant: a line or section it does not understand is skipped
// with one debug line ("> ..."), and the rest of the file still loads; what
// was skipped is counted in loadReport.
//
// The file's rules, in one place:
// - Lines: blank lines and lines starting with ";" or "#" are no content;
//   in any other line a ";" after a blank or tab starts a comment that is
//   cut off (so "DefaultValue=0x600 ; note" is 0x600, "a;b" stays).
// - Sections: a line that starts with "[" and ends with "]" is a header. A
//   line starting with "[" without the "]", and a line ending in "]" without
//   its "[" and without "=" (a header that lost its "[", "2000]"; no line of
//   a key and its value), are broken headers: counted with their line, and
//   the lines under them belong to no section (nor to the section before
//   them). A line ending in "]" under a broken header is one of its lines.
//   A bracket typed twice ("[[2000]", "[2000]]") still names the section.
//   A "]" alone, and a header with nothing but blanks or brackets between
//   its brackets ("[]", "[ ]"), is a header whose name was lost: it begins
//   a section of no name, counted with its line and the line of each key
//   under it; none of its keys reaches another section.
// - Encoding: UTF-8 when the bytes are valid UTF-8. Otherwise code page
//   1252 when every run of bytes above ASCII is one byte that code page
//   defines ("Gerätetyp": GBK would pair it with the ASCII byte after it,
//   a character of its extension no Chinese text writes), or two
//   lower-case letters of it ("Größe") among such runs. Else GB18030.
//   Where code page 1252 reads a run too (a file of GBK pairs with a lone
//   byte, or whose runs are all two lower-case letters of code page 1252),
//   the load report tells the first line of it (encodingDoubtLine).
// - Numbers: the grammar of QUserEdsNumber.h (hexadecimal, octal and binary
//   with their prefixes, decimal, $NODEID formulas). A number field (the
//   codes, counts and, for integer and real data types, the values) that
//   holds no number is counted and keeps 0; an empty value is no value and
//   is not counted.
// - Objects: a VAR (the type stated, or none stated) without a DataType
//   has no type to read its values by: it is kept, and counted with its
//   header's line.
// - Repeats: a key given twice in a section, or an object, sub-object or
//   information section given twice, is counted; the later copy is the one
//   kept, whole (a repeated object drops the sub-objects read before it).

#include "canopen/QUserDictObj.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct EdsFileInfo
{
    QString FileName;
    QString FileVersion;
    QString FileRevision;
    QString EDSVersion;
    QString Description;
    QString CreationTime;
    QString CreationDate;
    QString CreatedBy;
    QString ModificationTime;
    QString ModificationDate;
    QString ModifiedBy;
};

struct EdsDeviceInfo
{
    QString VendorName;
    QString VendorNumber;
    QString ProductName;
    QString ProductNumber;
    QString RevisionNumber;
    QString OrderCode;
    bool LSS_Supported = false;
    uint32_t NrOfRXPDO = 0;
    uint32_t NrOfTXPDO = 0;
};

// One section of the file as read: its name and its lines (blank lines,
// comment lines and comments after a value left out), in file order; line:
// the header's line number (from 1), lineNos: the number of each line.
// broken: the header lacks its "]" or its "["; such a section is never read.
struct EdsSection
{
    QString name;
    QStringList lines;
    int line = 0;
    QList<int> lineNos;
    bool broken = false;
    bool bracketsMended = false; // "[[2000]": a bracket typed twice, read as [2000]
    bool nameLost = false;       // "]" alone: a broken header of no name
};

// What the last load could not read: the sections of objects, sub-objects
// and of the file and device information that were dropped or read only in
// part (a line that is no "key=value", an object section without one
// attribute the dictionary knows, a sub-object before its object, an
// object name that is no index, a number field that holds no number, a key
// or a section given twice), and every header without its closing "]". The
// other sections of an EDS (MandatoryObjects, Comments, ...) are not the
// dictionary's and never count.
struct EdsLoadReport
{
    int sections = 0;
    int damaged = 0;
    QString firstDamaged;     // name of the first damaged section
    int firstDamagedLine = 0; // line of its header
    // The lines (from 1, in file order) that were not read as written: a
    // line that is no "key=value", a number field that is no number, the
    // later copy of a repeated key, the header of a repeated section, a
    // header without "]", a header whose name was lost and each line under it.
    QList<int> damagedLines;
    // The encoding the text was read in: "UTF-8", "CP1252" or "GB18030".
    QString encoding;
    // The first line of a text the other of code page 1252 and GB18030
    // reads as well (the file's encoding is in doubt there); 0 none.
    int encodingDoubtLine = 0;
};

// What textDecode made of the bytes.
struct EdsTextEncoding
{
    QString name;      // "UTF-8", "CP1252", "GB18030"
    int doubtLine = 0; // as EdsLoadReport::encodingDoubtLine
};

class QUserEdsParser
{
public:
    QUserEdsParser();

    EdsFileInfo fileInfo;
    EdsDeviceInfo deviceInfo;
    QList<QUserDictObj> dictObjList;   // one root per object, first appearance order
    QList<QUserDictObj> rxPdoList;     // RPDO1..RPDO4
    QList<QUserDictObj> txPdoList;     // TPDO1..TPDO4

    EdsLoadReport loadReport; // of the last loadFile

    // ---- loading ----
    // Reads the file in place of what was loaded before: dictionary, file and
    // device information start empty (the PDO records are kept: they are the
    // user's configuration, not the file's). False, with the parser
    // unchanged, when the file cannot be opened or nothing of it could be
    // read (no object, no file or device information); loadReport tells the
    // sections that could not be read either way.
    bool loadFile(const QString &path);
    // Decodes file bytes by the encoding rule above (GB18030 is the code
    // page EDS files of this program's users are written in); `how`, when
    // given, receives the encoding and its doubt.
    static QString textDecode(const QByteArray &bytes, EdsTextEncoding *how = nullptr);
    // Cuts a text into sections by the line and section rules above; a
    // header's name is the trimmed text between its brackets (a broken
    // header's, the text after "[" or before "]"). Lines before the first
    // header belong to no section and are dropped.
    static QList<EdsSection> sectionsSplit(const QString &text);
    static bool sectionsRead(const QString &path, QList<EdsSection> &out, EdsTextEncoding *how = nullptr);

    bool edsSegAnalysis(const QString &name, const QStringList &lines);
    // key "=" value, both trimmed; false (and a log line) unless the line has
    // exactly one "=".
    static bool attributeGet(const QString &line, QString &key, QString &value);
    // A number of the file's grammar without $NODEID, its low 32 bits as
    // a signed number (leading zeros of hexadecimal digits do not count); a
    // decimal must lie in the signed 32-bit range; 0 for anything else (so
    // "$NODEID+0x180" gives 0). The rule of the codes and flags (ObjectType,
    // DataType, ObjFlags); values, limits and defaults read by the object's
    // data type (valueParse). *ok (when given) tells whether it was a number.
    static int32_t numberParse(const QString &text, bool *ok = nullptr);
    // A DefaultValue, LowLimit or HighLimit text for an object of dataType:
    // hexadecimal numbers and node-id formulas ($NODEID as 0) as the type
    // reads their bits (QUserDictObj::typedValue: 0xFFFE of an INTEGER16 is
    // -2), a decimal number as written (its sign is its own; for REAL32 and
    // REAL64 it may have a fraction and an exponent, and is kept as its
    // IEEE bits); 0 when it is no number. *formula gets the text when it names the node id, else
    // empty; *ok whether it was a number.
    static int64_t valueParse(const QString &text, uint16_t dataType, QString *formula = nullptr,
                              bool *ok = nullptr);
    // The same rule for counts: a number without $NODEID in 0..2^32-1.
    static uint32_t countParse(const QString &text, bool *ok = nullptr);
    // A flag such as PDOMapping: a number by the rule above is true when not
    // 0 ("0x0" is false); any other text, an empty one included, is true.
    static bool flagParse(const QString &text);
    static bool textBetween(const QString &text, int start, QChar open, QChar close, int &end, QString &out);

    bool fileInfoAnalysis(const QStringList &lines);
    bool deviceInfoAnalysis(const QStringList &lines);
    bool dictObjAnalysis(QUserDictObj &obj, const QStringList &lines);
    bool objSegAnalysis(uint32_t index, const QStringList &lines);
    bool subObjSegAnalysis(uint32_t index, uint32_t subIndex, const QStringList &lines);
    bool dictObjAdd(const QUserDictObj &obj);

    // ---- lookups (copy into out; false leaves out untouched) ----
    bool dictObjGet(uint32_t index, uint32_t subIndex, QUserDictObj &out) const;
    bool rootObjGet(uint32_t index, QUserDictObj &out) const;
    bool objGet(uint32_t index, uint32_t subIndex, QUserDictObj &out) const;
    bool dictObjLookup(uint32_t index, uint32_t subIndex, bool root, QUserDictObj &out) const;

    // ---- PDO records and their SDO lists ----
    void pdoListInit();
    // The SDO downloads that configure all eight PDOs on a device, PDO by PDO
    // (RPDO1..4, then TPDO1..4), each in the order CiA 301 asks for:
    //   COB-ID with bit 31 set (PDO invalid), transmission type, inhibit
    //   time, event timer, SYNC start value, mapping count 0, the mapping
    //   entries, the number of entries written, and last, for a PDO that is
    //   to run, the COB-ID with bit 31 clear.
    // Only sub-objects the dictionary has and marks writable are listed. A
    // PDO whose COB-ID cannot be used (pdoCobIdUsable) stays invalid; each
    // such case, and each mapping cut short, adds a line to *notes.
    bool pdoDownloadListGet(QVector<QUserDictObj> &out, QStringList *notes = nullptr) const;
    // The SDO uploads that read the eight PDOs back (communication objects,
    // then mapping objects); only readable sub-objects are listed.
    bool pdoUploadListGet(QVector<QUserDictObj> &out) const;
    // Rebuilds both PDO lists from an executed upload list.
    bool pdoListFromUpload(const QVector<QUserDictObj> &results);
    bool pdoMapEntryApply(QUserDictObj &pdo, const QUserDictObj &item) const;
    bool pdoCommParaApply(QUserDictObj &pdo, const QUserDictObj &item) const;

    // Parts of the lists above, per PDO list (rx: 0x1400/0x1600, tx: 0x1800/0x1A00).
    bool pdoCommParaUploadListGet(const QList<QUserDictObj> &pdos, bool rx, QVector<QUserDictObj> &out) const;
    bool pdoMapParaUploadListGet(const QList<QUserDictObj> &pdos, bool rx, QVector<QUserDictObj> &out) const;
    bool pdoDownloadOneGet(const QUserDictObj &pdo, int n, bool rx, QVector<QUserDictObj> &out, QStringList *notes) const;

    // A COB-ID (bits 0-30 as the record keeps them) a PDO may run on: its
    // identifier not 0, whatever bit 30 (no RTR on a TPDO, reserved on an
    // RPDO) says; an 11-bit one (bit 29 clear) fits 11 bits and lies
    // outside the identifiers CiA 301 keeps for other services (0x000-0x07F,
    // 0x101-0x180, 0x581-0x5FF, 0x601-0x67F, 0x6E0-0x6FF, 0x701-0x7FF).
    static bool pdoCobIdUsable(uint32_t cobId);
    // Mapping entry of a mapped record: index, sub-index and bit length as
    // bit fields; false when the bit length is not 1..64.
    static bool pdoMapEntryCompose(const QUserDictObj &mapped, uint32_t &entry);

    // True for a section name meant as an object or sub-object: hexadecimal
    // digits, alone or followed by "sub" (any case) and whatever follows.
    static bool objectSectionName(const QString &name);

private:
    // Lines refused and sub-objects without their object in the section
    // being read (loadFile counts a section with any as damaged).
    int segTrouble = 0;
    // The line numbers of the section being read (empty when a caller hands
    // lines without them) and the damaged ones found in it.
    QList<int> segLineNos;
    QList<int> segTroubleLines;
    void lineTrouble(int i);
};
