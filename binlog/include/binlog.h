#pragma once
/*
 * binlog: our reader and writer of BLF trace files (binary logging format).
 *
 * The program loads it at run time by file name, the way it loads the
 * binlog.dll of other installations, so only this C interface is public.
 * Handles are opaque pointers; BLCreateFile fails with the all-bits-set
 * pointer (BL_INVALID_HANDLE). Every other function returns a 32-bit result,
 * non-zero for success. No C++ exception leaves any of them: a function
 * that runs out of memory or threads returns its failure value.
 *
 * Objects handed to BLWriteObject and read back by BLReadObjectSecure start
 * with the 32-byte object header (version 1):
 *   0 "LOBJ", 4 u16 header size, 6 u16 header version, 8 u32 object size,
 *   12 u32 object type, 16 u32 object flags (1: time in 10 us, 2: time in ns),
 *   20 u16 client index, 22 u16 object version, 24 u64 time stamp.
 * The first 16 bytes are the base header that BLPeekObject fills.
 */

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define BINLOG_API __declspec(dllexport)
#else
#define BINLOG_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define BL_INVALID_HANDLE ((void *)~(uintptr_t)0)

#define BL_ACCESS_WRITE 0x40000000u
#define BL_ACCESS_READ 0x80000000u

#define BL_OBJ_FLAG_TIME_TEN_MICS 0x00000001u
#define BL_OBJ_FLAG_TIME_ONE_NANS 0x00000002u

#define BL_OBJ_TYPE_CAN_MESSAGE 1
#define BL_OBJ_TYPE_CAN_ERROR 2
#define BL_OBJ_TYPE_APP_TRIGGER 5
#define BL_OBJ_TYPE_LOG_CONTAINER 10
#define BL_OBJ_TYPE_CAN_FD_MESSAGE 100
#define BL_OBJ_TYPE_CAN_FD_MESSAGE_64 101

/* Opens a file: access BL_ACCESS_WRITE creates (truncates) it, BL_ACCESS_READ
 * opens an existing regular file (also through a link); a FIFO, a device or a
 * folder is refused at once (BL_INVALID_HANDLE). */
BINLOG_API void *BLCreateFile(const char *name, uint32_t access);

/* Writer: application id and version stored in the file header. */
BINLOG_API int32_t BLSetApplication(void *h, uint8_t appId, uint8_t major, uint8_t minor, uint8_t build);

/* Writer: compression 0 stores containers uncompressed, 1..10 compresses with
 * zlib (levels above 9 count as 9). `reserved` 0 keeps the default container
 * size (1 MiB of object data: a deflate window restarts at every container,
 * and 128 KiB containers made recorded frame traffic about 15 % larger); any
 * other value is taken as the container size in bytes (at least 64, at most
 * 16 MiB).
 * Returns 1. */
BINLOG_API int32_t BLSetWriteOptions(void *h, uint32_t compression, uint32_t reserved);

/* Writer: measurement start time, a UTC SYSTEMTIME record: year, month, day of
 * week, day, hour, minute, second, milliseconds. */
BINLOG_API int32_t BLSetMeasurementStartTime(void *h, const uint16_t systemTime[8]);

/* Writer: appends one complete object (header and body, `object size` bytes).
 * Returns 1 when taken. */
BINLOG_API int32_t BLWriteObject(void *h, const void *object);

/* Writer: puts every object taken so far into the file and brings the file
 * header up to date, all before it returns, so a program that ends right
 * after it (a crash, a kill) leaves a readable file with those objects. The
 * flushed objects grow a stored container at the file's end; once it holds
 * a container's worth, a worker thread deflates it and the deflated one
 * takes its place, so frequent flushes cost neither the caller's time nor
 * file size. A kill at any moment leaves a file that reads to the last
 * completed flush; it holds at most about 7.2 MiB beyond its deflated
 * containers with the default containers (stored containers not yet
 * deflated, reserved space), a closed file none.
 * 0 when the file could not be written. A failed write (a full disk, an I/O
 * error) ends the writing: the file keeps every object of every flush that
 * returned 1, and from then on BLWriteObject, BLFlushFileBuffers and
 * BLCloseHandle return 0 without touching the file. */
BINLOG_API int32_t BLFlushFileBuffers(void *h, uint32_t flags);

/* Closes either kind of handle; a writer flushes first. Only a close that
 * completes gives the file header the file's size: a file whose header
 * claims more than the file holds was not closed (the writer was killed, or
 * a write failed). 0 when a write failed (the handle is released all the
 * same). */
BINLOG_API int32_t BLCloseHandle(void *h);

/* Reader: fills the 16-byte base header of the next object; 0 at the end of
 * the file. Damaged data does not end the read: a container that does not
 * inflate or whose header does not hold, and objects that do not parse, are
 * passed over up to the next object that checks out (BLGetReadDamage tells
 * what was passed over).
 *
 * The rule the reader goes by, stated here only (the reader's source,
 * binlog/src/BlfReader.cpp, applies each part in the function named after
 * it). No size decides by itself where reading starts or what a container
 * holds: sizes guide a search, and what is read is what a check proves (a
 * container inflates to its declared size, its objects chain exactly to its
 * end, or a checked size or stamp covers it). A loss that no cut at the end
 * of the file explains is told.
 *
 * Stamps (appendStream, noteStamp): this library's writer stamps every container
 * of data with where its data stands in the file's object stream (header
 * bytes 18-23, with a check; other readers leave them alone), and every copy
 * it leaves in dead space carries the same stamp. The reader takes every
 * container in file order, those of no stamp (other writers, earlier
 * versions) whole, a stamped one only for the data beyond the stream read so
 * far: a stamped container out of place adds nothing. Stamps count once one
 * has met the stream exactly where the container before it ended (ours do
 * from the first container on): another writer's reserved bytes that pass
 * the 16-bit check by chance make no container of its lose data. Our
 * writer's reservation (a compressed container of no data) carries its size
 * checked (header bytes 28-31): it ends there whatever its size field or
 * method byte says, and that field may lag only where it still meets what
 * follows (topAt); where the checked end meets nothing either (bytes of the
 * slack lost), it ends at the last container in or right behind its slack,
 * no reservation, whose stamp goes on with the stream, or, in a file of no
 * stamps (an earlier version checked its reservation's size but stamped
 * nothing), whose run of objects leads to where the file's objects end
 * (liveInReservation). A container's extent is its size where that meets
 * the next container, our end mark or the end of the file (a stored one
 * may also be met by objects outside containers, its tail growing), and
 * takes in no other container nor our end mark;
 * anything else is damage, passed over to the next container whose header
 * holds. Files of no stamps hold old copies only in the slack of an earlier
 * version's reservation (a compressed container of no data), and their live
 * containers run, each met where the one before ends, from that slack to
 * our end mark or the file's end: such a slack is never searched. An
 * earlier version's reservation whose size has no check takes in no live
 * container: where a container right behind its head starts a run that gets
 * to that end, it had no slack and its size is damage. Where a reservation's
 * size meets nothing, the live data is the run that gets to that end whose
 * start differs from the size in one byte (a reservation claiming slack;
 * no container whose extent takes in the next one's start), else the one
 * nearest where the size leads (none inside its extent when no run gets
 * there), and a container whose extent takes in another is passed over for
 * the one inside (scanTop, liveStartInSlack, sizeOneByteOff, takesInAnother,
 * liveRunBehind). A run goes on across a stored container whose two sizes
 * disagree where its size field meets a container, our end mark or the end
 * of the file (runReachesEnd). The slack of such a reservation ends, at the
 * latest, at the furthest container on the run from the live data found
 * whose distance from the head differs from the size in one byte: a copy
 * of the tail in the slack may end right where the live data begins, its
 * run then the live one's (slackEndOnRun). A container further on may meet
 * the damaged size by chance, so a slack that end alone tells ends sooner,
 * at its first object that is no copy: the copies lie in front of the live
 * data (take). A container found by searching
 * (findContainer) has the base header (16 bytes) or a 32-byte one, as
 * writers give it; found behind
 * damage, it is taken where the next container meets its end, or, with
 * damage behind it too, where nothing can make it a copy in a writer's
 * dead space (provenAlone). A stored container's two sizes stand for each
 * other; one whose uncompressed size leads past its data exactly to our end
 * mark is our writer's tail between its two size writes, no damage
 * (containerHeaderOk). A reservation whose method field is damaged is one
 * still, and so is one whose type field is damaged, where the empty stream
 * behind its head, no data declared and an extent its head tells (its
 * checked size, or a size that meets the next container or our end mark)
 * say so; a compressed container whose type field is damaged is taken for
 * one where its method and a zlib header that checks out say so (topAt).
 * Our writer's new stored container whose base header is half written over
 * the end mark ends the read as the mark does, with no damage told: only
 * what the writer leaves there, its header cut where a page ends 12 bytes
 * in (the mark's type still behind its size), version 1, the rest of its
 * header in place (stored, a stamp that checks out, or in a file of no
 * stamps bytes 18-23 zero as the earlier versions that stamped nothing
 * leave them; bytes 28-31 zero, the size of what it stages) and the new
 * end mark behind it. A container whose
 * type reads 0 anywhere else is damage, told (topAt).
 * The stream restarts behind every container passed over: an object reaching
 * into one is lost with it; only bytes put between two whole containers of
 * a file of no stamps, that begin no container's remains, leave it going on
 * (foreignBytes), an object across them joined only where its end meets the
 * next object exactly (examine). The read stops early only at our end mark
 * or where the file ends; a file whose header gives its size whole has no
 * end to stop at before that.
 *
 * The file header's size and signature have no check (open): the objects
 * begin where writers end the header (144 bytes, give or take a lost or
 * added byte) where an object stands there, else at the header's size where
 * one stands there; a size that leads past an object standing where the
 * header ends decides nothing. Either field damaged is damage told, not a
 * reason to refuse the file (a signature of more than one damaged byte
 * needs a whole container where the objects begin).
 *
 * Old copies where no stamp tells them (scanNext, take, continuesACopy):
 * they stand only in the slack of an earlier version's reservation (a
 * compressed container of no stamp and no data), from where its head ends
 * to where the reservation ends, in a file its header does not give whole
 * (not closed), and reading gets there only through damage that begins
 * with or takes in that head; where the slack ends is looked for only
 * there (slackMayHoldCopies). The slack read is what follows such damage
 * up to where the head tells the slack ends (its checked size, else a size
 * field that meets the next container or our end mark); there alone, an
 * object the same as one of the 65,536 handed out last, time stamp and
 * all (looked up, not searched for), is a copy, not handed out again,
 * where it begins a run behind a step back in time (its stamp earlier than
 * the last one handed out) or goes on with one (the object handed out
 * right after the one the object before it copies). Where the head's size
 * meets nothing, the slack read is what lies from the live data found up
 * to where slackEndOnRun says the slack ends. Where the damage hides where
 * the slack ends (the head lost, no such end found), every object is
 * handed out, copies possible, and the damage is told there. Nowhere else
 * is anything passed over as a copy: damage anywhere else, and an undamaged file, hand out
 * every object, repeats at the same time or after the clock was set back
 * included.
 *
 * Objects: a header is 32 bytes of version 1, 40 of version 2, or the base
 * header alone; an object holds no other object (one whose data does has a
 * damaged size); one that ends where a container's data ends, or lies in
 * one container and its padding (size % 4 bytes) ends where that one's data
 * ends, is whole, whatever the next container begins with (examine); and
 * one whose size leads across a container's end where a whole object
 * begins is damaged (a frame whose size its type does not have is never
 * searched past the end of the container it begins in).
 *
 * What damage costs: every object of every container the damage did not
 * touch is read once, in file order, whatever its time (a stored
 * container's two sizes stand for each other: one damaged costs nothing). A frame type of
 * fixed size (CAN, CAN FD, trigger) whose size is damaged is passed over
 * whole, its data unread. What no reader can tell: a whole object written
 * inside another object's data where that object's own header is damaged
 * beyond its signature and size, and the rest of an object cut across a
 * damaged container (it is lost with it). */
BINLOG_API int32_t BLPeekObject(void *h, void *baseHeader);

/* Reader: reads the next object into `object`, whose base header holds the
 * peeked type. The object comes back with a version-1 header whatever the
 * file holds; a body shorter than the buffer is padded with zeros, a longer
 * one is cut. */
BINLOG_API int32_t BLReadObjectSecure(void *h, void *object, size_t bufferSize);

/* Reader: releases an object read into a caller's buffer (nothing to do). */
BINLOG_API int32_t BLFreeObject(void *h, void *object);

/* Reader: passes over the next object. */
BINLOG_API int32_t BLSkipObject(void *h, void *baseHeader);

/* Reader: the damaged data passed over so far. `places` counts each run of
 * damaged data between objects read once, `bytes` the bytes skipped there
 * (file bytes of skipped containers and stream bytes of objects that did
 * not parse). A file cut short is no damage. Either pointer may be null.
 * Returns 1, or 0 for a handle that is no reader. */
BINLOG_API int32_t BLGetReadDamage(void *h, uint32_t *places, uint64_t *bytes);

#ifdef __cplusplus
}
#endif
