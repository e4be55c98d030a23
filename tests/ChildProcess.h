#pragma once
// Test code that must run in a process of its own: as a user without root's rights (root ignores
// permission bits, and CI runs as root), or with limits the test process must not get.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/core/Log.h"

// Processes of their own, and rights to drop, are there on the desktop, not in the browser.
#if defined(__EMSCRIPTEN__) || !GTEST_HAS_DEATH_TEST
#define SK_HAS_CHILD_PROCESSES 0
#else
#define SK_HAS_CHILD_PROCESSES 1

// Runs `body` in a child process as a user without root's rights (where the test runs as root,
// which ignores permission bits), and fails the test with what the child printed when it
// exits with anything but 0.
inline void InChildWithoutRoot(const std::function<void()>& body) {
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                std::fprintf(stderr, "cannot drop root\n");
                std::_Exit(3);
            }
            sk::Log::ClearLines();
            body();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

#define CHILD_CHECK(cond)                                                                  \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond);                \
            for (auto& l : sk::Log::Lines()) std::fprintf(stderr, "log: %s\n", l.c_str()); \
            std::_Exit(1);                                                                 \
        }                                                                                  \
    } while (0)
#endif
