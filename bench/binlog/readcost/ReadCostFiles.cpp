// The files of the reader's cost table (bench/binlog/readcost/README.md):
// closed files of objects outside containers, closed files with garbage
// and zero runs between containers, cut and oversize objects, densely
// damaged and healthy files, and an earlier writer's recordings. Written
// into the directory given (default: here).
#include "bench/binlog/BlfMaterial.h"
#include "tests/binlog/EarlierWriter.h"
#include <string>
static std::string g_dir = ".";
using namespace blfbench;
static void save(const std::string &n, const Bytes &b) { FILE *f = fopen((g_dir + "/" + n).c_str(), "wb"); fwrite(b.data(), 1, b.size(), f); fclose(f); printf("%s %zu\n", n.c_str(), b.size()); }
// Closed: the header gives the file whole.
static void closeIt(Bytes &f) { craft::put64(f, 16, f.size()); }
// Containers of 4 KiB of frames, deflated, with `extra` inserted behind every `every`-th.
static Bytes withRuns(size_t bytes, size_t every, Bytes (*run)(std::mt19937 &))
{
    Bytes f = fileHeader(0);
    std::mt19937 rnd(3);
    uint64_t n = 0, k = 0;
    while (f.size() < bytes) {
        Bytes data;
        while (data.size() < 4096) { Bytes t, o; frameObjects(n++, t, o); data.insert(data.end(), o.begin(), o.end()); }
        const Bytes c = craft::container(data.data(), data.size(), true);
        f.insert(f.end(), c.begin(), c.end());
        if (++k % every == 0) { const Bytes r = run(rnd); f.insert(f.end(), r.begin(), r.end()); }
    }
    closeIt(f);
    return f;
}
int main(int argc, char **argv)
{
    if (argc > 1)
        g_dir = argv[1];
    for (size_t objs : {100000, 300000}) {
        Bytes f = fileHeader(0);
        for (uint32_t n = 0; n < objs; ++n) { const Bytes o = craft::numberedFrame(n); f.insert(f.end(), o.begin(), o.end()); }
        closeIt(f);
        save("outside_" + std::to_string(objs / 1000) + "k.blf", f);
    }
    for (size_t mb : {4, 16}) {
        const size_t bytes = mb << 20;
        save("garbage_" + std::to_string(mb) + "mb.blf", withRuns(bytes, 2, [](std::mt19937 &r) { Bytes g(8192); for (auto &b : g) b = uint8_t(r()); return g; }));
        save("zeros_" + std::to_string(mb) + "mb.blf", withRuns(bytes, 2, [](std::mt19937 &) { return Bytes(8192, 0); }));
        save("cut_" + std::to_string(mb) + "mb.blf", cutContainersFile(bytes));
        save("oversize_" + std::to_string(mb) + "mb.blf", oversizedObjectsFile(bytes));
        Bytes dense = intactFile(bytes);
        std::mt19937 r(9);
        for (size_t at = 4096; at < dense.size(); at += 600) dense[at] ^= uint8_t(1u << (r() % 8));
        save("dense_" + std::to_string(mb) + "mb.blf", dense);
        save("healthy_" + std::to_string(mb) + "mb.blf", intactFile(bytes));
    }
    // Healthy recordings of an earlier writer, closed and killed.
    for (bool closed : {true, false}) {
        earlier::EarlierWriter w(earlier::Version::B4f2e05, 6, 0);
        for (uint32_t n = 0; n < 200000; ++n) { w.write(craft::numberedFrame(n)); if ((n + 1) % 200 == 0) w.flush(); }
        w.flush();
        save(std::string("b4f_200k_") + (closed ? "closed" : "killed") + ".blf", closed ? w.close() : w.file());
    }
}
