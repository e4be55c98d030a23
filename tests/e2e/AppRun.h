/*
 * Gives the end-to-end tests one call that turns command-line arguments into an exit code, the
 * JSON dumps from stdout and the text from stderr.
 */
#pragma once
// Runs the program's entry point in this process and collects what it printed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "platform/core/Log.h"

struct AppRun {
    int exitCode = -1;
    std::vector<nlohmann::json> dumps;
    std::string err;
    // Needs at least one dump: back() on an empty vector is undefined.
    const nlohmann::json& last() const { return dumps.back(); }
};

inline AppRun RunApp(std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string prog = "sinkhole";
    argv.push_back(prog.data());
    for (auto& a : args) argv.push_back(a.data());
    sk::Log::SetEcho(false);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    AppRun r;
    r.exitCode = app::Main(static_cast<int>(argv.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    std::istringstream lines(out);
    // A dump is one whole line starting with '{'; other output is skipped.
    for (std::string l; std::getline(lines, l);)
        if (!l.empty() && l[0] == '{') r.dumps.push_back(nlohmann::json::parse(l));
    return r;
}
