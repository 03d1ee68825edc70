#pragma once
// Giving memory the program freed back to the system.
//
// A DBC window with a large file holds some hundred megabytes of items and
// records; freed, most of it stays with the C library's allocator (the load
// job's thread has a heap of its own, and a heap gives back only what lies
// at its top), so the process kept over a gigabyte after its windows had
// closed. memoryTrimSoon() asks the allocator to return every free page, on
// a pool thread (it takes each heap's lock in turn and can take some
// milliseconds); calls while one is under way are one. Nothing happens where
// the allocator has no such call.

void memoryTrimSoon();

// Has the allocator merge the small blocks the calling thread's heap holds
// freed (its "fast" lists) now. Freeing some hundred thousand small objects
// piles them up, and the allocator merges the whole pile at once in the
// next large allocation or free, wherever that comes: a step that frees a
// share of them and then calls this keeps each merge to that share. Costs
// little when nothing is piled up; nothing happens where the allocator has
// no such lists.
void memoryMergeFreed();
