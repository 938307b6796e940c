#pragma once

#include <QString>
#include <algorithm>
#include <cstdio>
#include <vector>

// The benchmarks' shared output: one row per figure, measured beside its floor or
// baseline and the ratio of the two, so scripts/bench.sh can put every program's rows
// into one table.
namespace bench {

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// A ratio of 0 is printed as "-" (no floor or baseline for that figure).
inline void printRow(const QString &figure, double measured, double floor, const char *unit,
                     const QString &note = QString())
{
    const QByteArray name = figure.toUtf8();
    const QByteArray text = note.toUtf8();
    char m[32];
    char f[32];
    char r[16];
    std::snprintf(m, sizeof m, "%.1f %s", measured, unit);
    if (floor > 0) {
        std::snprintf(f, sizeof f, "%.1f %s", floor, unit);
        std::snprintf(r, sizeof r, "%.3f", measured / floor);
    } else {
        std::snprintf(f, sizeof f, "-");
        std::snprintf(r, sizeof r, "-");
    }
    std::printf("%-34s %14s %14s %8s  %s\n", name.constData(), m, f, r, text.constData());
    std::fflush(stdout);
}

} // namespace bench
