#pragma once

#include <engine/core/Ref.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

enum class ListenerId : std::uint64_t {};

/// A multicast event. Listeners bound in data run first, in the order bound, then listeners
/// added in code, in the order added. A listener may add or remove listeners, or raise other
/// events, while the event is raised: removed listeners that have not run yet are skipped,
/// added ones run from the next raise on. Main loop only.
template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    Event() = default;
    /// A copy (a cloned component's event) keeps the listeners bound in data, as new entries of
    /// its own; listeners added in code belong to the original only.
    Event(const Event& other) { CopyDataListeners(other); }
    Event& operator=(const Event& other) {
        if (this != &other) {
            for (auto& e : data_) e->removed = true;
            for (auto& e : code_) e->removed = true;
            data_.clear();
            code_.clear();
            CopyDataListeners(other);
        }
        return *this;
    }
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;
    ~Event() = default;

    /// Adds a code listener; the id removes exactly this one.
    ListenerId AddListener(Listener listener) { return Add(code_, std::move(listener), {}); }
    /// Adds `target->method` as a code listener. It is skipped while the target is destroyed.
    template <class T>
    ListenerId AddListener(const Ref<T>& target, void (T::*method)(Args...)) {
        Ref<T> held = target;
        return Add(code_, [held, method](Args... args) {
            if (held) ((*held).*method)(args...);
        }, Identity::Of(target.Get(), method));
    }
    /// Adds a listener bound in data (content); those run before code listeners and are
    /// kept by `RemoveAllListeners`.
    ListenerId AddDataListener(Listener listener) { return Add(data_, std::move(listener), {}); }
    /// Removes that listener (code or data); false when it is not there.
    bool RemoveListener(ListenerId id) {
        return RemoveWhere(code_, [id](const Entry& e) { return e.id == id; }) ||
               RemoveWhere(data_, [id](const Entry& e) { return e.id == id; });
    }
    /// Removes one code listener added as `target->method`: the last one added.
    template <class T>
    bool RemoveListener(const Ref<T>& target, void (T::*method)(Args...)) {
        const Identity identity = Identity::Of(target.Get(), method);
        return RemoveWhere(code_, [&identity](const Entry& e) { return e.identity == identity; });
    }
    /// Removes every code listener; listeners bound in data stay.
    void RemoveAllListeners() {
        for (auto& e : code_) e->removed = true;
        code_.clear();
    }
    [[nodiscard]] std::size_t ListenerCount() const noexcept { return code_.size(); }
    [[nodiscard]] std::size_t DataListenerCount() const noexcept { return data_.size(); }

    /// Calls every listener in order, synchronously. An exception from a listener is not
    /// caught here: it ends the raise and reaches the caller's edge (hook, routine, job).
    void Raise(Args... args) {
        std::vector<std::shared_ptr<Entry>> snapshot;
        snapshot.reserve(data_.size() + code_.size());
        snapshot.insert(snapshot.end(), data_.begin(), data_.end());
        snapshot.insert(snapshot.end(), code_.begin(), code_.end());
        for (const auto& entry : snapshot) {
            if (!entry->removed) entry->listener(args...);
        }
    }

private:
    struct Identity {
        const void* target = nullptr;
        std::size_t size = 0;
        std::array<unsigned char, 32> method{};
        template <class T, class M>
        static Identity Of(const T* target, M method) {
            static_assert(sizeof(M) <= 32, "member pointer too large");
            Identity id;
            id.target = target;
            id.size = sizeof(M);
            std::memcpy(id.method.data(), &method, sizeof(M));
            return id;
        }
        bool operator==(const Identity& o) const noexcept {
            return size != 0 && target == o.target && size == o.size && method == o.method;
        }
    };
    struct Entry {
        ListenerId id{};
        Listener listener;
        Identity identity;
        bool removed = false;
    };

    void CopyDataListeners(const Event& other) {
        nextId_ = other.nextId_;
        for (const auto& e : other.data_) data_.push_back(std::make_shared<Entry>(*e));
    }

    ListenerId Add(std::vector<std::shared_ptr<Entry>>& list, Listener listener, Identity identity) {
        auto entry = std::make_shared<Entry>();
        entry->id = ListenerId{++nextId_};
        entry->listener = std::move(listener);
        entry->identity = identity;
        list.push_back(entry);
        return entry->id;
    }
    template <class Match>
    static bool RemoveWhere(std::vector<std::shared_ptr<Entry>>& list, Match match) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (match(**it)) {
                (*it)->removed = true;
                list.erase(std::next(it).base());
                return true;
            }
        }
        return false;
    }

    std::vector<std::shared_ptr<Entry>> data_;
    std::vector<std::shared_ptr<Entry>> code_;
    std::uint64_t nextId_ = 0;
};

}  // namespace engine
