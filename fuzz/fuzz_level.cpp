// libFuzzer program: every input through fuzz::LevelFileInput.
#include "fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::LevelFileInput(data, size);
    return 0;
}
