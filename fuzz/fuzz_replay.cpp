// libFuzzer program: every input through fuzz::ReplayInput.
#include "fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ReplayInput(data, size);
    return 0;
}
