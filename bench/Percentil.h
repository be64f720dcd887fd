#pragma once
// The p-th fraction of a set of timings (0.5: the median), the benchmarks' one rule for it.
#include <algorithm>
#include <vector>

inline double percentil(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}
