// The collecting frame of a field of units, timed without Google Benchmark so that the web build
// runs it too: `collecting_timer [units] [runs]` (default 10,000 units, 3 runs) prints each run's
// ms per frame and then "collecting ms/frame N units: X" with the fastest (under WebAssembly the
// line starts with "wasm "), followed by the median and the slowest. Run from the repository's
// root: it reads content/levels. Under node: `node build-web/bench/collecting_timer.js`.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/StressRun.h"

namespace {

bool ParsePositive(const char* text, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v <= 0 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int units = 10000, runs = 3;
    if (argc > 3 || (argc > 1 && !ParsePositive(argv[1], units)) ||
        (argc > 2 && !ParsePositive(argv[2], runs))) {
        std::fprintf(stderr, "usage: collecting_timer [units] [runs] (positive whole numbers)\n");
        return 2;
    }
#ifdef __EMSCRIPTEN__
    const char* prefix = "wasm ";
#else
    const char* prefix = "";
#endif
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        bench::StressRun run(bench::Level(units));
        const double m = run.TimeCollecting([] {});
        if (m < 0) {
            std::fprintf(stderr, "collecting_timer: collecting never started\n");
            return 1;
        }
        std::printf("run %d: %.3f ms/frame\n", r + 1, m);
        ms.push_back(m);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%scollecting ms/frame %d units: %.3f (median %.3f, slowest %.3f, of %d runs)\n", prefix,
                units, ms.front(), ms[ms.size() / 2], ms.back(), runs);
    return 0;
}
