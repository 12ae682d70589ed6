#pragma once
#include <memory>

namespace korva {

// Liveness token shared by an object or component and every Ref to it. The
// owner flips it to false when it is destroyed; the token itself outlives the
// owner as long as a Ref holds it, so a Ref never dangles.
using LifeToken = std::shared_ptr<bool>;

// Weak handle to a scene object or component: reads empty once its target has
// been destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }

    template <class U>
    Ref(const Ref<U>& other) : ptr_(other.ptrUnchecked()), life_(other.life()) {}

    void reset(T* target = nullptr) {
        ptr_ = target;
        life_ = target ? target->lifeToken() : std::weak_ptr<bool>{};
    }
    T* get() const {
        auto alive = life_.lock();
        return (alive && *alive) ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

    T* ptrUnchecked() const { return ptr_; }
    const std::weak_ptr<bool>& life() const { return life_; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<bool> life_;
};

}  // namespace korva
