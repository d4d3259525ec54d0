#pragma once

#include <engine/fwd.h>

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine {

/// Intrusive reference count shared by everything a `Ref` can hold. Counting is atomic so a
/// job captured on one thread may drop its `Ref` on another; everything else about an engine
/// object belongs to its client's thread. A copy starts with no references of its own.
class RefCounted {
public:
    RefCounted() noexcept = default;
    RefCounted(const RefCounted&) noexcept {}
    RefCounted& operator=(const RefCounted&) noexcept { return *this; }

    void AddRef() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() const noexcept {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    [[nodiscard]] std::uint32_t RefCount() const noexcept { return refs_.load(std::memory_order_relaxed); }
    /// True once the engine has destroyed this object; its memory lives on while `Ref`s exist.
    [[nodiscard]] bool IsDestroyed() const noexcept { return destroyed_; }

protected:
    virtual ~RefCounted() = default;
    void MarkDestroyed() noexcept { destroyed_ = true; }

private:
    mutable std::atomic<std::uint32_t> refs_{0};
    bool destroyed_ = false;
};

/// A counted handle to an engine object. It tests false when empty or when the object was
/// destroyed; the object's fields stay readable through `->` until the last `Ref` drops.
/// `==` compares identity, except that a destroyed object compares equal to `nullptr`.
/// Copying and dropping a `Ref` is thread-safe; testing it and using the object belong to the
/// object's client thread (a job posted to the client's `Dispatcher` tests its `Ref`s there).
template <class T>
class Ref {
public:
    using element_type = T;

    constexpr Ref() noexcept = default;
    constexpr Ref(std::nullptr_t) noexcept {}  // NOLINT: a Ref reads like a pointer
    explicit Ref(T* object) noexcept : p_(object) {
        if (p_) p_->AddRef();
    }
    Ref(const Ref& other) noexcept : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U>
        requires std::convertible_to<U*, T*>
    Ref(const Ref<U>& other) noexcept : p_(other.Get()) {  // NOLINT: derived to base
        if (p_) p_->AddRef();
    }
    template <class U>
        requires std::convertible_to<U*, T*>
    Ref(Ref<U>&& other) noexcept : p_(other.Detach()) {}  // NOLINT: derived to base
    ~Ref() {
        if (p_) p_->Release();
    }
    Ref& operator=(Ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    /// True when the object exists and has not been destroyed.
    [[nodiscard]] explicit operator bool() const noexcept { return p_ != nullptr && !p_->IsDestroyed(); }
    [[nodiscard]] bool IsAlive() const noexcept { return static_cast<bool>(*this); }
    /// True only when nothing is held (a destroyed object is still held).
    [[nodiscard]] bool IsNull() const noexcept { return p_ == nullptr; }
    /// The object, alive or destroyed; valid while this `Ref` lives. Never store it.
    [[nodiscard]] T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    void Reset() noexcept { Ref().Swap(*this); }
    void Swap(Ref& other) noexcept { std::swap(p_, other.p_); }
    /// Gives up the reference without releasing it; for the converting move only.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(p_, nullptr); }

    template <class U>
    friend bool operator==(const Ref& a, const Ref<U>& b) noexcept {
        return a.Get() == b.Get();
    }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return !a; }

private:
    T* p_ = nullptr;
};

template <class T>
Ref(T*) -> Ref<T>;

/// Creates an engine object held by a `Ref`.
template <class T, class... Args>
[[nodiscard]] Ref<T> MakeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

/// The same object as a `Ref<T>` when it is a `T`, else an empty `Ref`.
template <class T, class U>
[[nodiscard]] Ref<T> RefCast(const Ref<U>& from) noexcept {
    return Ref<T>(dynamic_cast<T*>(from.Get()));
}

/// Base of scene objects and components: a stable instance id, never reused within a client.
class Object : public RefCounted {
public:
    [[nodiscard]] InstanceId Id() const noexcept { return id_; }
    /// True (after logging once per object) when `what` is asked of a destroyed object.
    bool RefuseIfDestroyed(std::string_view what) const;

protected:
    Object();
    Object(const Object& other);
    Object& operator=(const Object&) = delete;
    ~Object() override = default;

private:
    InstanceId id_{};
    mutable bool warnedDestroyed_ = false;
};

}  // namespace engine

template <class T>
struct std::hash<engine::Ref<T>> {
    std::size_t operator()(const engine::Ref<T>& ref) const noexcept { return std::hash<T*>()(ref.Get()); }
};
