#pragma once
// The balance run's process pool: runs jobs each in a forked process of its own, a bounded number
// at once, and tells which ones failed. A job's result travels back only through what it writes
// (a file); the pool knows nothing about campaigns.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace app {

struct PoolJob {
    std::string Name;           // for messages, e.g. "the campaign cheapest seed 2"
    std::function<bool()> Run;  // in the child; false (or a crash) counts as a failure
};

// How many processes a balance run keeps going: BALANCE_JOBS when it is set to a number of 1 or
// more, else twice the cores (the report waits for the longest job anyway).
size_t BalanceParallelism();

// Runs `jobs` in their order, at most `parallel` at once (at least 1), calling `onDone(done)` as
// each ends. Names each failed job on `err`; returns how many failed (all that were not started
// count, when no process could be started).
size_t RunInProcesses(const std::vector<PoolJob>& jobs, size_t parallel, std::ostream& err,
                      const std::function<void(size_t done)>& onDone = {});

}  // namespace app
