#pragma once
// The value of one hexadecimal digit, or -1 for any other character (a byte
// above 0x7F included, whether char is signed or not).

inline int hexDigitValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

inline int hexDigitValue(char c) { return hexDigitValue(unsigned(static_cast<unsigned char>(c))); }
