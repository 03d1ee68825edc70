#pragma once
// The send settings files of a channel as the senders write them, for
// tests that lay them out and compare what is left on disk byte for byte.

#include <QByteArray>

namespace sendfiles {

// Basic send settings in their file's form (keys in order, CR LF).
inline QByteArray basicFile(const char *id, const char *period)
{
    QByteArray bytes;
    const auto line = [&bytes](const QByteArray &k, const QByteArray &v) { bytes += k + ',' + v + ',' + k + v + "\r\n"; };
    line("format", "0");
    line("idIncEnable", "FALSE");
    line("perSendCnt", "1");
    line("procotolType", "0");
    line("reqSendCnt", "1");
    line("sendTimerInterVal", period);
    line("sendType", "0");
    line("strCANID", id);
    line("strData", "11 22 33 44");
    line("strLen", "4");
    line("type", "0");
    return bytes;
}

// A send list's run line and rows. The file holds a list's rows last row
// first: a row added comes right after the run line.
inline const QByteArray kListHead = "adv,1,3,1000,10\r\n";
inline const QByteArray kFirst = "msg,1,first,00000101,0,0,0,2,A1B2\r\n";
inline const QByteArray kSecond = "msg,1,second,00000102,0,0,0,1,C3\r\n";
inline const QByteArray kAdded = "msg,1,added,00000103,0,0,0,2,C3D4\r\n";

} // namespace sendfiles
