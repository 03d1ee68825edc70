/*
 * Decides which signals of a message a frame carries. The switch's raw value, turned into a page
 * number by switchValue, selects the multiplexed signals through onPage, and carried() collects
 * their indices. fieldFits() checks a bit field against the frame's data length.
 */
#include "dbc/DbcSignalPage.h"

#include "dbc/DbcRecord.h"

#include <algorithm>

namespace DbcSignalPage {

bool fieldFits(qint64 startBit, qint64 length, bool motorola, quint32 dataLen)
{
    if (startBit < 0 || length < 0 || length > 64)
        return false;
    const qint64 bits = qint64(dataLen) * 8;
    // Intel example: start 60, length 8 ends at 68 > 64, so it does not fit 8 bytes.
    if (!motorola)
        return startBit + length <= bits;
    // In Motorola order the start bit itself must lie inside the data.
    if (startBit + 1 > bits)
        return false;
    // From the start bit down to bit 0 of its byte, then whole bytes.
    const qint64 inFirst = startBit % 8 + 1;
    qint64 bytes = 1;
    if (length > inFirst)
        bytes += (length - inFirst + 7) / 8;
    return startBit / 8 + bytes <= qint64(dataLen);
}

bool fieldFits(const DbcSignal &sig, quint32 dataLen)
{
    return fieldFits(sig.nStartBit, sig.nLen, sig.isMotorola != 0, dataLen);
}

int switchSlot(const DbcMessage &msg)
{
    // The count is capped at KDBC_MAX_SIGNALS so that a larger nSignalCount cannot index past
    // sSignals.
    const quint32 n = std::min<quint32>(msg.nSignalCount, KDBC_MAX_SIGNALS);
    for (quint32 i = 0; i < n; ++i)
        if (msg.sSignals[i].multiplexerType == KDBC_MUX_SWITCH)
            return int(i);
    return -1;
}

int switchIndex(const QUserDbcMsg &msg)
{
    for (int i = 0; i < msg.vSignals.size(); ++i)
        if (msg.vSignals.at(i).multiplexerType == KDBC_MUX_SWITCH)
            return i;
    return -1;
}

quint64 switchValue(const QUserDbcSignal &sw)
{
    return DbcSignalRecord::rawToLib(sw.isSigned != 0, sw.nLen, sw.nRawValue);
}

bool onPage(quint8 multiplexerType, quint32 multiplexerValue, quint64 value)
{
    return multiplexerType != KDBC_MUX_MULTIPLEXED || quint64(multiplexerValue) == value;
}

QVector<int> carried(const QUserDbcMsg &msg)
{
    QVector<int> out;
    out.reserve(msg.vSignals.size());
    const int sw = switchIndex(msg);
    const quint64 value = sw >= 0 ? switchValue(msg.vSignals.at(sw)) : 0;
    for (int i = 0; i < msg.vSignals.size(); ++i) {
        const QUserDbcSignal &s = msg.vSignals.at(i);
        const bool paged = s.multiplexerType == KDBC_MUX_MULTIPLEXED;
        // With no switch, sw is -1 and every multiplexed signal is dropped; plain signals and the
        // switch always pass, because their type is not KDBC_MUX_MULTIPLEXED.
        if (!paged || (sw >= 0 && onPage(s.multiplexerType, s.multiplexerValue, value)))
            out.append(i);
    }
    return out;
}

} // namespace DbcSignalPage
