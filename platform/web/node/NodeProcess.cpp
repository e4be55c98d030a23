// Linked into the web build's programs that run under node (the command-line program and the
// tests): they are real processes, and their real pid keeps temporary names apart when several
// run at once. Emscripten's C library answers 42 for every process.
#include <emscripten/emscripten.h>
#include <unistd.h>

extern "C" pid_t getpid(void) {
    return EM_ASM_INT({ return process.pid; });
}
