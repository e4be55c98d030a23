#pragma once
#include <memory>

namespace sk {

// Base of everything in a scene that game code may hold on to. An object's life token expires
// when the object is destroyed, which is how `Ref` and the tween runner tell a live object
// from freed memory.
class Object {
public:
    Object() : m_Life(std::make_shared<char>(0)) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    std::weak_ptr<void> Life() const { return m_Life; }

protected:
    // Called by the scene when the object is destroyed; refs see it gone from then on.
    void ExpireLife() { m_Life.reset(); }

private:
    std::shared_ptr<char> m_Life;
};

// A weak reference to a scene object or component: null once the target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* ptr) : m_Ptr(ptr) {
        if (ptr) m_Life = ptr->Life();
    }
    Ref(T& ref) : Ref(&ref) {}
    template <class U>
    Ref(const Ref<U>& other) : m_Ptr(other.Get()) {
        if (m_Ptr) m_Life = m_Ptr->Life();
    }

    T* Get() const { return (m_Ptr && !m_Life.expired()) ? m_Ptr : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }

private:
    T* m_Ptr = nullptr;
    std::weak_ptr<void> m_Life;
};

}  // namespace sk
