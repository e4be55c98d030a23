// The environment every test program runs in, set before main: no sound device, SDL's offscreen
// and silent drivers, and a cache folder inside the build folder, so that a test run never writes
// into the user's own cache. A variable already set by whoever runs the tests is kept, except the
// cache folder.
#include <cstdlib>
#include <string>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("XDG_CACHE_HOME", (std::string(SK_BINARY_DIR) + "/test-cache").c_str(), 1);
    }
} g_TestEnvironment;

}  // namespace
