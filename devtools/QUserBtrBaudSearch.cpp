/*
 * Searches all BRP, TSEG1 and TSEG2 combinations for a clock and a target rate, and appends those
 * within the error and sample-point bounds with their register bytes.
 */
#include "devtools/QUserBtrBaudSearch.h"

#include <cmath>

int32_t calcBtrBaudParam(int32_t clock, int32_t target, int32_t maxErr, int32_t minSample,
                         QVector<BtrBaudParam> &results)
{
    const int before = results.size();
    if (target <= 0 || clock <= 0)
        return 0;
    for (int brp = 1; brp <= 64; ++brp) {
        // The quantum rate is clock / (2 x BRP); a BRP that does not divide the clock exactly is
        // skipped. Example: 16000000 Hz with BRP 2 gives 4000000.
        const int32_t tq = (clock / brp) / 2;
        if (int64_t(tq) * brp * 2 != clock)
            continue;
        for (int tseg1 = 1; tseg1 <= 16; ++tseg1) {
            for (int tseg2 = 1; tseg2 <= 8; ++tseg2) {
                const int nTq = 1 + tseg1 + tseg2;
                // Truncated rate: 4000000 / 16 quanta = 250000, so TSEG1 12, TSEG2 3 gives BTR0
                // 0x01, BTR1 0x2B and a sample point of 13/16 (81.25 %).
                const int32_t baud = tq / nTq;
                const double err = std::fabs(double(baud) - double(target)) * 100.0 / double(target);
                if (err > double(maxErr))
                    continue;
                // Compared in whole numbers: a split exactly at the bound passes.
                if (100 * (tseg1 + 1) < minSample * nTq)
                    continue;
                BtrBaudParam p;
                p.btr0 = brp - 1;
                p.btr1 = ((tseg2 - 1) << 4) | (tseg1 - 1);
                p.err = float(err);
                p.samplePoint = float(100.0 * (tseg1 + 1) / nTq);
                p.baud = float(baud);
                results.append(p);
            }
        }
    }
    return results.size() - before;
}
