// Every input a fuzzer ever broke a reader with (fuzz/regressions/), and the seed inputs
// (fuzz/corpus/), fed to the same readers as in the fuzzers: none may fault again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "fuzz/FuzzInputs.h"

namespace fs = std::filesystem;

namespace {

using Reader = std::function<void(const uint8_t*, size_t)>;

// Feeds `reader` the files directly inside regressions/<name> and corpus/<name> and returns how
// many it fed. An absent folder adds nothing and raises no failure, so the caller has to check the
// count.
int Replay(const std::string& name, const Reader& reader) {
    int fed = 0;
    for (const char* folder : {"regressions", "corpus"}) {
        const fs::path dir = fs::path(SK_SOURCE_DIR) / "fuzz" / folder / name;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            // Hidden files are passed over, so a placeholder that keeps a folder in the repository
            // neither reaches the reader nor counts as an input.
            if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
            std::ifstream in(entry.path(), std::ios::binary);
            // The braces matter: with parentheses this would parse as a function declaration. An
            // empty file gives size 0.
            std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            EXPECT_NO_THROW(reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
                << entry.path();
            ++fed;
        }
    }
    return fed;
}

}  // namespace

TEST(FuzzRegressionTest, EveryKnownInputIsReadOrRefusedWithAMessage) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path scratch = fs::temp_directory_path() / ("sk-fuzz-replay-" + std::to_string(::getpid()));
    struct Case {
        const char* folder;
        Reader reader;
    };
    const std::vector<Case> cases = {
        {"level", fuzz::LevelFileInput},
        {"script", fuzz::ScriptInput},
        {"store", [&](const uint8_t* d, size_t n) { fuzz::SettingsStoreInput(d, n, scratch); }},
        {"replay", fuzz::ReplayInput},
    };
    // A count of 0 fails, so a renamed or emptied folder cannot pass unnoticed.
    for (const Case& c : cases) EXPECT_GT(Replay(c.folder, c.reader), 0) << "no inputs for " << c.folder;
    fs::remove_all(scratch);
}
