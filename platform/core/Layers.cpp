/*
 * Maps layer names to indices through one table of 32 strings, where an empty string marks a free
 * slot. NameToLayer claims a slot for an unknown name, while Find only looks.
 */
#include "platform/core/Layers.h"

#include <array>

namespace sk {
namespace {
std::array<std::string, Layers::kCount>& Names() {
    static std::array<std::string, Layers::kCount> names = [] {
        std::array<std::string, Layers::kCount> n;
        n[0] = "Default";
        return n;
    }();
    return names;
}
}  // namespace

int Layers::Find(std::string_view name) {
    auto& names = Names();
    for (int i = 0; i < kCount; ++i)
        if (names[i] == name) return i;
    return -1;
}

int Layers::NameToLayer(std::string_view name) {
    int found = Find(name);
    if (found >= 0) return found;
    auto& names = Names();
    // Slot 0 stays "Default". With slots 1 to 31 taken, a new name gets layer 0.
    for (int i = 1; i < kCount; ++i) {
        if (names[i].empty()) {
            names[i] = std::string(name);
            return i;
        }
    }
    return 0;
}

// An index outside 0 to 31 gives the same empty string as an unnamed layer.
const std::string& Layers::LayerToName(int layer) {
    static const std::string empty;
    if (layer < 0 || layer >= kCount) return empty;
    return Names()[layer];
}

}  // namespace sk
