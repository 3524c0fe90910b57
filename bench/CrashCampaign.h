#pragma once

#include <functional>

// What the two crash campaigns share: their trials split over workers that run at once.
namespace virel::bench {

// Splits `trials` as evenly as it goes over `jobs` workers, each on a thread of its
// own, and calls `work(worker, itsTrials)` on each; waits for all of them. A worker
// that throws stops alone; afterwards each failure is printed after `program`'s name.
// Returns whether no worker failed.
bool runWorkers(const char* program, int trials, int jobs,
    const std::function<void(int worker, int trials)>& work);

} // namespace virel::bench
