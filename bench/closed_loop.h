// Closed-loop load for the benchmarks: N threads each repeat one call for S
// seconds; the figures are the calls per second, the median and 99th
// percentile latency and a process's CPU per call. Used by uds_load (one
// request per call) and access_load (one device exchange per call).
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/proc_stats.h"

struct LoadFigures {
    long calls = 0;        // calls that succeeded
    double perSecond = 0;  // calls that succeeded, per second
    double medianMs = 0;
    double p99Ms = 0;
    long failures = 0;
    double cpuMsPerCall = 0;   // of process `cpuPid`, when it was given
    bool cpuMeasured = false;  // its CPU time could be read before and after

    // The latencies and rates are of successful calls: without one there is
    // no figure, only the failure count.
    bool Measured() const { return calls > 0; }
};

// Runs `call` (returns true on success) from `threads` threads for `seconds`;
// charges the CPU time of process `cpuPid` (0: none) to the calls.
template <class Call>
LoadFigures DriveLoad(int threads, double seconds, pid_t cpuPid, Call call) {
    std::atomic<bool> stop{false};
    std::vector<std::vector<double>> lat(static_cast<size_t>(threads));
    std::vector<long> fails(static_cast<size_t>(threads), 0);
    std::vector<std::thread> pool;
    const double cpuBefore = ProcCpuMs(cpuPid);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            while (!stop.load(std::memory_order_relaxed)) {
                const auto t0 = std::chrono::steady_clock::now();
                const bool ok = call();
                const auto t1 = std::chrono::steady_clock::now();
                if (ok)
                    lat[static_cast<size_t>(i)].push_back(
                        std::chrono::duration<double, std::milli>(t1 - t0).count());
                else
                    ++fails[static_cast<size_t>(i)];
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto &t : pool) t.join();
    const double cpuAfter = ProcCpuMs(cpuPid);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    LoadFigures f;
    for (size_t i = 0; i < lat.size(); ++i) {
        all.insert(all.end(), lat[i].begin(), lat[i].end());
        f.failures += fails[i];
    }
    f.calls = static_cast<long>(all.size());
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        f.perSecond = static_cast<double>(all.size()) / elapsed;
        f.medianMs = all[all.size() / 2];
        f.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        if (cpuBefore >= 0 && cpuAfter >= 0) {
            f.cpuMsPerCall = (cpuAfter - cpuBefore) / static_cast<double>(all.size());
            f.cpuMeasured = true;
        }
    }
    return f;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
