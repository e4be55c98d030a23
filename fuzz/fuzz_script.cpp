// libFuzzer program: every input through fuzz::ScriptInput.
#include "fuzz/FuzzInputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ScriptInput(data, size);
    return 0;
}
