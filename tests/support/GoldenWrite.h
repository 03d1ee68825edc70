#pragma once
// How a gate holding golden data is run, from ORVANE_GOLDEN_WRITE: unset,
// it judges this run against the golden data; "1", it rewrites the golden
// data from this run. Any other value (0 too, or an empty one) is a setting
// the gate does not know: the gate fails and neither judges nor writes.
// Every gate reads the variable here and nowhere else.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

enum class GoldenRun { Judge, Write, Unknown };

// The run a value of ORVANE_GOLDEN_WRITE asks for (null: unset).
inline GoldenRun goldenRunOf(const char *value)
{
    if (!value)
        return GoldenRun::Judge;
    return std::strcmp(value, "1") == 0 ? GoldenRun::Write : GoldenRun::Unknown;
}

inline GoldenRun goldenRun() { return goldenRunOf(std::getenv("ORVANE_GOLDEN_WRITE")); }

// What a gate says of an unknown setting.
inline std::string goldenRunUnknown()
{
    const char *value = std::getenv("ORVANE_GOLDEN_WRITE");
    return std::string("ORVANE_GOLDEN_WRITE=\"") + (value ? value : "") +
           "\" is an unknown setting: 1 rewrites the golden data, unset judges against it";
}

} // namespace testsupport
