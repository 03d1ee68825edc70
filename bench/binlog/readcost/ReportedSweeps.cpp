// Figures for the reported cases: per library given (name=path).
#include "bench/binlog/readcost/ReadCostLibs.h"
#include <unistd.h>
int main(int argc, char **argv)
{
    std::vector<Lib> libs;
    const char *mode = argv[1];
    // argv[1] picks the mode (files, late or periodic); the libraries start at argv[2].
    for (int i = 2; i < argc; ++i) { std::string a = argv[i]; auto e = a.find('='); libs.push_back(loadLib(a.substr(0, e), a.substr(e + 1))); }
    auto sweep = [&](const char *what, const Bytes &f, const std::vector<Bytes> &truth, int from, int to) {
        auto heads = resHeads(f);
        printf("%s: %zu heads, bits %d-%d of each\n", what, heads.size(), from, to - 1);
        for (auto &l : libs) {
            size_t reads = 0, losing = 0, lost = 0, dbl = 0, doubled = 0, places = 0, untold = 0;
            for (size_t h : heads)
                for (int bit = from; bit < to; ++bit) {
                    // Bit b flips bit b % 8 of byte b / 8 of the head, so bit 70 is bit 6 of byte
                    // 8. Each head and bit gets a fresh copy of the file, read once per library.
                    Bytes b = f; b[h + bit / 8] ^= uint8_t(1u << (bit % 8));
                    RRead r = readLib(l, b);
                    Sc s = scoreOf(truth, r.objects);
                    ++reads; losing += s.lost != 0; lost += s.lost; dbl += s.twice != 0; doubled += s.twice; places += r.places;
                    // losing and dbl count reads, while lost and doubled count frames; untold
                    // counts the reads that lost frames while the library reported no damage
                    // place.
                    untold += s.lost != 0 && r.places == 0;
                }
            printf("  %-8s %zu reads: %zu lose %zu frames (%zu untold), %zu double %zu, %zu places told\n", l.name.c_str(), reads, losing, lost, untold, dbl, doubled, places);
        }
    };
    std::string m = mode;
    // Writes the damaged case files into the current directory and returns without sweeping.
    if (m == "files") {
        // the case files, for python-can
        Bytes f = earlierRec(earlier::Version::B4f2e05, repeats::lateEchoes(), 6, 4096, false, 200);
        Bytes b = f; b[152] = 44;
        FILE *o = fopen("late_152_44.blf", "wb"); fwrite(b.data(), 1, b.size(), o); fclose(o);
        Bytes p = earlierRec(earlier::Version::B4f2e05, periodicClockBack(), 6, 4096, false, 200);
        for (size_t h : {144, 592, 1044}) {
            Bytes q = p; q[h + 8] ^= 4;
            std::string n = "b4f_c4096_healthy_" + std::to_string(h) + ".blf";
            o = fopen(n.c_str(), "wb"); fwrite(q.data(), 1, q.size(), o); fclose(o);
        }
        return 0;
    }
    if (m == "late") {
        auto o = repeats::lateEchoes();
        Bytes f = earlierRec(earlier::Version::B4f2e05, o, 6, 4096, false, 200);
        // Bits 64-95 are bytes 8-11 of each head, where resHeads reads the object size.
        sweep("late echoes, b4f2e05, 4096, flush every 200, killed: every size bit", f, o, 64, 96);
        Bytes g = earlierRec(earlier::Version::B4f2e05, o, 6, 4096, false, 100);
        sweep("late echoes, b4f2e05, 4096, flush every 100, killed: every size bit", g, o, 64, 96);
    }
    if (m == "periodic") {
        auto o = periodicClockBack();
        Bytes f = earlierRec(earlier::Version::B4f2e05, o, 6, 4096, false, 200);
        // Bits 0-319 cover all 40 bytes that resHeads counts on at each head.
        sweep("b4f_c4096_healthy (periodic constant frames, clock set back), b4f2e05, killed: every bit of every head", f, o, 0, 320);
    }
}
