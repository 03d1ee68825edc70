#pragma once
// INI text as the Qt settings class (QSettings, IniFormat, no text codec)
// reads and writes it, handled in memory: a file's bytes are parsed as they
// are, with no copy of them anywhere else, and a change to some keys is
// merged into the text the file holds now, every other line (other keys,
// other sections, comments, lines the reader refuses) kept byte for byte.
//
// The reading rule: the text is cut into the reader's lines (a line ends at
// a line end outside double quotes and not escaped by a backslash). A last
// line the text ends inside, without its line end, is a fragment of a line
// cut while it was written: it is held apart (cutTail) and never taken as
// an entry, nor written back. Every other line is a blank line or comment,
// a section header, an entry "key=value", or a line the reader refuses
// (bad: told, not taken, kept as it is). Keys are named as the settings
// class names them: "section/key", with the general section's keys bare;
// of a key given twice the later entry counts.
//
// The writing rule: an entry set is written in the reader's own escapes
// (text, or bytes as "@ByteArray(...)"), replacing the last entry of that
// key and dropping earlier ones; a key not yet in the text goes at the end
// of the general section (one is made at the start when there is none).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class QUserIniText
{
public:
    struct Line {
        enum Kind { Blank, Section, Entry, Bad };
        Kind kind = Blank;
        QByteArray bytes; // as in the text, without the line end
        QByteArray end = "\n"; // the line end as in the text
        QString section;  // the section the line is in ("" the general one)
        QString key;      // Entry: the key as the settings class names it
        QVariant value;   // Entry: the value as the settings class gives it
    };

    // Parses text. Lines equal to skip (a mark line a writer added) are
    // left out as if they were not there.
    static QUserIniText parse(const QByteArray &text, const QByteArray &skip = QByteArray());

    // The entries' values by key (later entries win; entries whose name no
    // reader can ask for, empty or with a "/" at an end or doubled, left
    // out).
    QMap<QString, QVariant> values() const;
    // A fragment after the last line end was left out.
    bool cutTail() const { return cut; }
    // Lines the reader refuses (a line without "=", a section header
    // without its "]"), left out of values() and kept in the text.
    int badLines() const { return bad; }

    // Sets key to value (a QString or a QByteArray; any other value is
    // written as its text) in the lines.
    void set(const QString &key, const QVariant &value);
    // Removes every entry of key from the lines (every other line kept as
    // it is); false when there was none.
    bool remove(const QString &key);
    // The lines joined, each with its own line end after it (a new line's
    // is "\n").
    QByteArray text() const;

    // The entry line for key and value, as the settings class writes one.
    static QByteArray entryLine(const QString &key, const QVariant &value);

private:
    QList<Line> lines;
    bool cut = false;
    int bad = 0;
};
