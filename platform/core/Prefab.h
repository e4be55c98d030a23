#pragma once
#include <functional>
#include <string>

namespace sk {

class GameObject;
class Scene;
class Transform;

// A named builder of an object tree: what a template object is in this engine. Fields that
// hold a template hold a Prefab; Instantiate makes a copy.
class Prefab {
public:
    using Builder = std::function<GameObject&(Scene&, Transform* parent)>;

    Prefab() = default;
    Prefab(std::string name, Builder builder) : m_Name(std::move(name)), m_Builder(std::move(builder)) {}

    const std::string& Name() const { return m_Name; }
    explicit operator bool() const { return static_cast<bool>(m_Builder); }
    const Builder& builder() const { return m_Builder; }

private:
    std::string m_Name;
    Builder m_Builder;
};

}  // namespace sk
