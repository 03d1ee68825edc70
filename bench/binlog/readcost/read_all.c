/*
 * Opens the file argv[2] through the libbinlog loaded from argv[1]. It counts the objects of type
 * 1 or 100 of at most 4096 bytes that read fully and skips all others. It then prints that count
 * with the damage places the library reports. It returns 2 when the library won't load and 3 when
 * the file won't open.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdint.h>
#include <string.h>
#include <stdlib.h>
int main(int argc, char **argv)
{
    void *h = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!h) { fprintf(stderr, "%s\n", dlerror()); return 2; }
    void *(*create)(const char *, uint32_t) = dlsym(h, "BLCreateFile");
    int32_t (*peek)(void *, void *) = dlsym(h, "BLPeekObject");
    int32_t (*rd)(void *, void *, size_t) = dlsym(h, "BLReadObjectSecure");
    int32_t (*fr)(void *, void *) = dlsym(h, "BLFreeObject");
    int32_t (*skip)(void *, void *) = dlsym(h, "BLSkipObject");
    int32_t (*cl)(void *) = dlsym(h, "BLCloseHandle");
    int32_t (*dmg)(void *, uint32_t *, uint64_t *) = dlsym(h, "BLGetReadDamage");
    void *f = create(argv[2], 0x80000000u);
    if (f == (void *)-1) return 3;
    _Alignas(8) uint8_t base[16];
    static _Alignas(8) uint8_t buf[4096];
    unsigned long frames = 0;
    while (peek(f, base)) {
        uint32_t type, size; memcpy(&size, base + 8, 4); memcpy(&type, base + 12, 4);
        /* The size is at offset 8 and the type at 12 of the peeked header; a failed read or skip
           ends the loop. */
        if ((type == 1 || type == 100) && size <= sizeof buf) {
            memcpy(buf, base, 16);
            if (rd(f, buf, sizeof buf) != 1) break;
            fr(f, buf);
            ++frames;
        } else if (!skip(f, base)) break;
    }
    uint32_t places = 0; uint64_t bytes = 0;
    if (dmg) dmg(f, &places, &bytes);
    cl(f);
    printf("%lu frames, %u places\n", frames, places);
    return 0;
}
