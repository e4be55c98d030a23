/*
 * Keeps up to `parallel` forked children going, filling free places before it waits for the next
 * child to end. `running` maps each child's pid to its job's index, so an exit status leads back
 * to the job's name.
 */
#include "app/BalancePool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>

namespace app {

size_t BalanceParallelism() {
    if (const char* env = std::getenv("BALANCE_JOBS"); env && std::atoi(env) > 0)
        return static_cast<size_t>(std::atoi(env));
    // hardware_concurrency() may return 0 when it cannot tell; the result is then 2.
    return 2 * static_cast<size_t>(std::max(1u, std::thread::hardware_concurrency()));
}

size_t RunInProcesses(const std::vector<PoolJob>& jobs, size_t parallel, std::ostream& err,
                      const std::function<void(size_t done)>& onDone) {
    parallel = std::max<size_t>(1, parallel);
    std::map<pid_t, size_t> running;
    size_t next = 0, done = 0, failures = 0;
    // Whatever is buffered would be written again by every child.
    std::cout.flush();
    err.flush();
    std::fflush(nullptr);
    while (done < jobs.size()) {
        while (next < jobs.size() && running.size() < parallel) {
            pid_t pid = fork();
            if (pid == 0) {
                bool ok = false;
                try {
                    ok = jobs[next].Run();
                } catch (...) {
                    ok = false;
                }
                // _Exit runs no destructors or exit handlers and need not flush streams, so the
                // child does not repeat the parent's cleanup. Run must have finished writing its
                // file by then.
                std::_Exit(ok ? 0 : 1);
            }
            if (pid < 0) {
                err << "\nsinkhole: cannot start a process for " << jobs[next].Name << "\n";
                // What is running still ends; what was not started has failed.
                failures += jobs.size() - next;
                // Counted as done so that the outer loop can end: of 10 jobs with 2 done, 2
                // running and 6 not started, done becomes 8 and the running two bring it to 10.
                done += jobs.size() - next;
                next = jobs.size();
                break;
            }
            running[pid] = next++;
        }
        if (running.empty()) break;
        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) break;
        auto it = running.find(pid);
        // waitpid(-1) also returns children that the pool did not start.
        if (it == running.end()) continue;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failures;
            err << "\nsinkhole: " << jobs[it->second].Name << " failed\n";
        }
        running.erase(it);
        ++done;
        if (onDone) onDone(done);
    }
    return failures;
}

}  // namespace app
