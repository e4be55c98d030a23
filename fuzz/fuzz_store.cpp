// libFuzzer program: every input through fuzz::SettingsStoreInput, in a scratch folder of its own
// that goes when the program ends.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fuzz/FuzzInputs.h"

namespace {
struct Scratch {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("sk-fuzz-store-" + std::to_string(::getpid()));
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    fuzz::SettingsStoreInput(data, size, scratch.path);
    return 0;
}
