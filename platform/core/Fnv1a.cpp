/*
 * Keeps a running 64-bit hash that Add advances one byte at a time and Hex reads without changing.
 */
#include "platform/core/Fnv1a.h"

#include <cstdio>

namespace sk {

void Fnv1a::Add(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // The cast keeps byte 0x80 at 128; sign extension would disturb the upper bits too.
        m_Hash ^= static_cast<unsigned char>(bytes[i]);
        m_Hash *= 0x100000001b3ull;
    }
}

std::string Fnv1a::Hex() const {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(m_Hash));
    return b;
}

std::string Fnv1a::HexOf(std::string_view bytes) {
    Fnv1a f;
    f.Add(bytes);
    return f.Hex();
}

}  // namespace sk
