#pragma once
#include <string>

namespace sk {

// The linker's build id of the running program (its GNU build-id note), in hex: names this very
// binary at no cost, where hashing the executable would read tens of MB. Empty where there is
// none: another platform, the web build, or a program linked without the note.
std::string ProgramBuildId();

}  // namespace sk
