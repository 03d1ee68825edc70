#pragma once
// What a DBC load tells beside its messages: the encoding kemsig read the
// file in (and a file in GBK behind a UTF-8 byte-order mark), the bytes
// that encoding could not decode, the lines it could not read and the
// extended multiplexing it does not read. The load steps of both DBC windows log it, and the windows
// show it after the load; a file of which no line could be read while some
// were damaged is a failed load ("解析失败").

#include <QByteArray>
#include <QString>

#include "kemsig/include/kemsig.h"

class QKemsigLib;

namespace DbcLoadNote {

// The report of the handle's last load; all zero when the library offers
// none.
DbcLoadReport read(const QKemsigLib &lib, DbcDatabase *db);

// Loads the file into the handle: by kemsig's own rule for an encoding of
// -1, else in that KDBC_ENCODING_* value (the user's choice for the file;
// a library without KDBC_LoadFileAs reads it by its rule, and says so in
// the log). KDBC_LoadFile's result.
// `noted` false: no log line of the reading asked for.
uint8_t loadAs(const QKemsigLib &lib, DbcDatabase *db, const QString &path, const QByteArray &pathBytes,
               int encoding, bool noted = true);

// True when no line of the file could be read and some were damaged.
bool nothingRead(const DbcLoadReport &r);

// Writes the log lines of the load of `path`.
void log(const QString &path, const DbcLoadReport &r);

// The note a window shows after a load (translated); empty when the load
// has nothing to tell. Without `encodingToo` the notes of the encoding (a
// doubt, bytes not decoded, GBK behind a mark) are left out: the user has
// kept that reading for the file.
QString windowText(const DbcLoadReport &r, bool encodingToo = true);

// "UTF-8", "UTF-8 BOM", "GBK", "GBK(UTF-8 BOM)", "CP1252", "ASCII".
QString encodingName(quint32 encoding);

} // namespace DbcLoadNote
