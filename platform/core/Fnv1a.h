#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sk {

// 64-bit FNV-1a over bytes fed in any number of pieces: names a content (a level file, a build
// of the program), not a secret. Hex() gives it as 16 lower-case hex digits.
class Fnv1a {
public:
    void Add(const char* bytes, std::size_t count);
    void Add(std::string_view bytes) { Add(bytes.data(), bytes.size()); }
    uint64_t Value() const { return m_Hash; }
    std::string Hex() const;

    // The hash of `bytes` in one go, as Hex() gives it.
    static std::string HexOf(std::string_view bytes);

private:
    uint64_t m_Hash = 0xcbf29ce484222325ull;
};

}  // namespace sk
