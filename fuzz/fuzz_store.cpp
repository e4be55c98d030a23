// libFuzzer program: every input through fuzz::SettingsStoreInput, in a scratch folder of its own.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("sk-fuzz-store-" + std::to_string(::getpid()));
    fuzz::SettingsStoreInput(data, size, scratch);
    return 0;
}
