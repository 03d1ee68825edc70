/*
 * Converts between SYSTEMTIME arrays and milliseconds since 1970, and writes and checks the values
 * our writer keeps in reserved container-header bytes: a reservation's size in 4-byte units with a
 * CRC-8, and a stream offset with a CRC-16. The anonymous-namespace helpers turn civil dates into
 * day counts and back. Each encoder and its decoder use the same check routine, and every decoder
 * gives 0 or false when the check fails.
 */
#include "binlog/src/BlfBytes.h"

namespace binlog {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March so the leap day ends the year: January and February belong to the
    // year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

} // namespace

int64_t systemTimeToMs(const uint16_t st[8])
{
    // A zero year or an out-of-range month or day gives 0; the weekday in st[2] is never read.
    if (st[0] == 0 || st[1] < 1 || st[1] > 12 || st[3] < 1 || st[3] > 31)
        return 0;
    const int64_t days = daysFromCivil(st[0], st[1], st[3]);
    return ((days * 24 + st[4]) * 60 + st[5]) * 60000 + int64_t(st[6]) * 1000 + st[7];
}

void msToSystemTime(int64_t ms, uint16_t st[8])
{
    // Floor division for negative times: ms = -1 gives days -1 and rest 86399999, the last
    // millisecond of 1969-12-31.
    int64_t days = ms / 86400000;
    int64_t rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    st[0] = uint16_t(y);
    st[1] = uint16_t(m);
    st[2] = uint16_t(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday (4)
    st[3] = uint16_t(d);
    st[4] = uint16_t(rest / 3600000);
    st[5] = uint16_t(rest / 60000 % 60);
    st[6] = uint16_t(rest / 1000 % 60);
    st[7] = uint16_t(rest % 1000);
}

} // namespace binlog

namespace binlog {

uint8_t sizeCheck(uint32_t units)
{
    // CRC-8 (polynomial 0x07) of the three bytes, started at 0xFF so that a
    // field of zeros (other writers' reserved bytes) never checks out.
    uint8_t crc = 0xFF;
    for (int i = 0; i < 3; ++i) {
        crc ^= uint8_t(units >> (8 * i));
        for (int b = 0; b < 8; ++b)
            crc = uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

uint32_t encodeReservationEnd(uint64_t size)
{
    // Gives 0 for no size. For example, 1024 gives units 256 with its CRC-8 in the top byte, while
    // 1022 (not a multiple of 4) or 36 (below the 40-byte reservation head) give 0.
    if (size % 4 != 0 || size < kReservationHeadSize || size / 4 > 0xFFFFFF)
        return 0;
    const uint32_t units = uint32_t(size / 4);
    return units | (uint32_t(sizeCheck(units)) << 24);
}

uint64_t decodeReservationEnd(uint32_t field)
{
    const uint32_t units = field & 0xFFFFFF;
    // A top byte that does not match the CRC of the low 24 bits gives 0, and so does a size below
    // the reservation head.
    if (uint8_t(field >> 24) != sizeCheck(units) || uint64_t(units) * 4 < kReservationHeadSize)
        return 0;
    return uint64_t(units) * 4;
}

namespace {

uint16_t stampCheck(const uint8_t *offset)
{
    // CRC-16 (polynomial 0x1021, started at 0xFFFF: four zero bytes give
    // 0x84C0, never the zeros other writers leave there).
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < 4; ++i) {
        crc = uint16_t(crc ^ (uint16_t(offset[i]) << 8));
        for (int b = 0; b < 8; ++b)
            crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

} // namespace

void writeStreamStamp(uint8_t *containerHeader, uint64_t streamOffset)
{
    wr32(containerHeader + 20, uint32_t(streamOffset));
    // The offset goes in first because the CRC at byte 18 is computed over bytes 20-23 as they now
    // stand; only the low 32 bits of the offset are kept.
    wr16(containerHeader + 18, stampCheck(containerHeader + 20));
}

bool readStreamStamp(const uint8_t *containerHeader, uint32_t &offset)
{
    if (rd16(containerHeader + 18) != stampCheck(containerHeader + 20))
        return false;
    offset = rd32(containerHeader + 20);
    return true;
}

bool isEndMark(const uint8_t *b)
{
    // Every field must match as written: the signature, header size 16, version 1, the fixed
    // claim, and type 0.
    return isObjSignature(b) && rd16(b + 4) == kBaseHeaderSize && rd16(b + 6) == 1 && rd32(b + 8) == kEndMarkClaim
           && rd32(b + 12) == 0;
}

} // namespace binlog
