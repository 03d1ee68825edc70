/*
 * Reads the reported damaged recordings through each library given as name=path. For each library
 * it prints how many written objects came back once, how many were lost and how many came twice,
 * with the damage places and bytes the library reports. The cases are the late-echo recordings
 * (killed, flushed every 100 or 200 objects, byte 152 set to 44) and the periodic clock-back
 * recording with bit 2 of byte 8 flipped at offsets 144, 592 and 1044.
 */
#include "bench/binlog/readcost/ReadCostLibs.h"
// usage: cases name=path ...
int main(int argc, char **argv)
{
    std::vector<Lib> libs;
    for (int i = 1; i < argc; ++i) { std::string a = argv[i]; auto e = a.find('='); libs.push_back(loadLib(a.substr(0, e), a.substr(e + 1))); }
    auto show = [&](const char *what, const Bytes &f, const std::vector<Bytes> &truth) {
        printf("%s\n", what);
        for (auto &l : libs) {
            RRead r = readLib(l, f);
            Sc s = scoreOf(truth, r.objects);
            printf("  %-10s %5zu of %zu read once, %zu lost, %zu twice, %u places, %lu bytes\n", l.name.c_str(), s.good, truth.size(), s.lost, s.twice, r.places, (unsigned long)r.bytes);
        }
    };
    for (size_t every : {100, 200}) {
        auto o = repeats::lateEchoes();
        Bytes f = earlierRec(earlier::Version::B4f2e05, o, 6, 4096, false, every);
        Bytes b = f; b[152] = 44;
        std::string w = "late echoes, b4f2e05, 4096, flush every " + std::to_string(every) + ", killed, byte 152 = 44";
        show(w.c_str(), b, o);
    }
    {
        auto o = periodicClockBack();
        Bytes f = earlierRec(earlier::Version::B4f2e05, o, 6, 4096, false, 200);
        for (size_t h : {144, 592, 1044}) {
            Bytes b = f; b[h + 8] ^= 4;
            std::string w = "periodic clock back (repeated content), b4f2e05, 4096, every 200, killed, head " + std::to_string(h) + " byte 8 bit 2";
            show(w.c_str(), b, o);
        }
    }
}
