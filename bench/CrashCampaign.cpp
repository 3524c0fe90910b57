/*
 * Runs a callback on several threads at once and turns the exceptions it throws into messages for
 * the caller's terminal.
 */
#include "CrashCampaign.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace virel::bench {

bool runWorkers(const char* program, int trials, int jobs,
    const std::function<void(int worker, int trials)>& work)
{
    std::mutex lock;
    std::vector<std::string> errors;
    {
        // A jthread joins when destroyed, so leaving this block waits for every worker and errors
        // can then be read without the lock.
        std::vector<std::jthread> workers;
        for (int worker = 0; worker < jobs; ++worker) {
            // 10 trials over 4 jobs give 3, 3, 2 and 2.
            const int share = trials / jobs + (worker < trials % jobs ? 1 : 0);
            workers.emplace_back([&, worker, share] {
                try {
                    work(worker, share);
                } catch (const std::exception& error) {
                    const std::lock_guard<std::mutex> guard(lock);
                    errors.emplace_back(error.what());
                }
            });
        }
    }
    for (const std::string& error : errors)
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return errors.empty();
}

} // namespace virel::bench
