#pragma once
#include <string>
#include <string_view>

namespace sk {

// Named layers, 0 to 31. "Default" is layer 0; other names get the next free index when first
// asked for, so game and content can name layers without a central table.
class Layers {
public:
    static constexpr int kCount = 32;
    static int NameToLayer(std::string_view name);
    // -1 when the name is not known and `create` is false.
    static int Find(std::string_view name);
    static const std::string& LayerToName(int layer);
};

}  // namespace sk
