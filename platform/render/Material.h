#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/core/Math.h"

namespace sk {

// A shader name, a colour and named float values the shader reads ("_Factor", "_Progress").
// Shared between renderers unless a renderer asks for its own instance.
class Material {
public:
    Material() = default;
    explicit Material(std::string shader, Vec4 color = Vec4(1.f))
        : m_Shader(std::move(shader)), m_Color(color) {}

    const std::string& Shader() const { return m_Shader; }
    void SetShader(std::string shader) {
        m_Shader = std::move(shader);
        Changed();
    }
    Vec4 Color() const { return m_Color; }
    void SetColor(Vec4 c) {
        m_Color = c;
        Changed();
    }

    bool HasFloat(const std::string& name) const { return m_Floats.count(name) != 0; }
    float GetFloat(const std::string& name) const {
        auto it = m_Floats.find(name);
        return it == m_Floats.end() ? 0.f : it->second;
    }
    void SetFloat(const std::string& name, float v) {
        m_Floats[name] = v;
        Changed();
    }
    const std::map<std::string, float>& Floats() const { return m_Floats; }

    // Raised by every edit: what was drawn with an older version is drawn afresh.
    uint64_t Version() const { return m_Version; }
    // The latest edit of any material: unchanged, no material needs a look.
    static uint64_t Clock() { return s_Clock; }

private:
    void Changed() { m_Version = ++s_Clock; }
    static inline uint64_t s_Clock = 0;
    uint64_t m_Version = 0;
    std::string m_Shader = "lit";
    Vec4 m_Color{1.f};
    std::map<std::string, float> m_Floats;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace sk
