#pragma once
// Little-endian field access and the fixed sizes of the BLF layout.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace binlog {

inline uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t rd64(const uint8_t *p) { return uint64_t(rd32(p)) | (uint64_t(rd32(p + 4)) << 32); }

inline void wr16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void wr32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void wr64(uint8_t *p, uint64_t v)
{
    wr32(p, uint32_t(v));
    wr32(p + 4, uint32_t(v >> 32));
}

// Bytes that grow without being zeroed first: every byte a buffer is grown
// to is written over (read from the file, inflated, copied) before anything
// reads it, and a container's megabyte zeroed only to be overwritten costs
// as much as copying it.
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U> &) noexcept
    {
    }
    template <class U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... A>
    void construct(U *p, A &&...a)
    {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
};
using ByteBuffer = std::vector<uint8_t, UninitAllocator<uint8_t>>;

inline bool isObjSignature(const uint8_t *p) { return std::memcmp(p, "LOBJ", 4) == 0; }

constexpr uint32_t kFileHeaderSize = 144;   // "LOGG" header as written
constexpr uint32_t kBaseHeaderSize = 16;    // signature, sizes, type
constexpr uint32_t kObjHeaderV1Size = 32;   // base + flags, client, version, time
constexpr uint32_t kObjHeaderV2Size = 40;   // base + flags, time status, version, time, original time
constexpr uint32_t kContainerHeaderSize = 32; // base + method, sizes
constexpr uint32_t kTypeLogContainer = 10;
constexpr uint16_t kCompressionNone = 0;
constexpr uint16_t kCompressionZlib = 2;
constexpr uint32_t kDefaultContainerSize = 1024 * 1024;

// Limits of what a reader believes: an object or container larger than this
// is taken as damaged data instead of growing memory without bound.
constexpr uint32_t kMaxObjectSize = 16u * 1024 * 1024;
constexpr uint32_t kMaxContainerData = 64u * 1024 * 1024;
// How far past the end of an object the reader looks for the next signature
// (writers differ in the padding they put between objects).
constexpr uint32_t kMaxPadding = 8;

// Our writer's end mark: the base header alone, of no type, claiming this
// much beyond itself (far past the end of the file and anything staged
// behind it).
constexpr uint32_t kEndMarkClaim = 256u * 1024 * 1024;

// The page our writer splits a header written over the end mark at (the
// part in the first page first): a kill between the two writes leaves the
// header cut where this page ends.
constexpr uint32_t kPageSize = 4096;

// The bytes of a zlib stream of no data: a reservation's data begins with
// them (a zlib container of no objects, whose slack readers leave alone).
constexpr uint8_t kEmptyZlib[8] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr uint32_t kReservationHeadSize = kContainerHeaderSize + sizeof kEmptyZlib;

// A reservation's size, checked, in the last 4 bytes of its container header
// (reserved in the format; other readers leave them alone). Our writer puts
// it there before every change of the size field, so it never lags behind
// that field: where the size field is damaged, this says where the
// reservation ends, and nothing in its slack (old copies of containers read
// already) is taken for data. 24 bits of the size in 4-byte units and a
// CRC-8 of them; 0 (and any value whose check fails) gives nothing.
uint8_t sizeCheck(uint32_t units);
uint32_t encodeReservationEnd(uint64_t size);
// The size, or 0 when `field` holds none.
uint64_t decodeReservationEnd(uint32_t field);

// Where a container's data stands in the file's object stream (the data of
// every container joined), in bytes 18-23 of its header (reserved in the
// format; other readers leave them alone): the low 32 bits of the offset at
// 20 and a CRC-16 of them at 18, so that other writers' zeros never check
// out. Copies of a container anywhere in the file carry the same stamp: a
// reader that has read the stream that far knows them for copies.
void writeStreamStamp(uint8_t *containerHeader, uint64_t streamOffset);
// The stamp's 32 bits, or false when the header carries none that checks out.
bool readStreamStamp(const uint8_t *containerHeader, uint32_t &offset);

// Our writer's end mark at b (16 bytes), every field of it as written.
bool isEndMark(const uint8_t *b);

// SYSTEMTIME (8 x u16) <-> milliseconds since 1970-01-01 UTC.
int64_t systemTimeToMs(const uint16_t st[8]);
void msToSystemTime(int64_t ms, uint16_t st[8]);

} // namespace binlog
