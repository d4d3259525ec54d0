#pragma once

#include <base/Log.h>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace game {

/// A change handler of a ChangebleValue. Copies share one identity, so the handler that was
/// added is the one that can be removed. A handler whose owner has gone (its liveness check
/// answers false) or that holds no function is an empty entry: never called, dropped at the
/// next notification.
template <typename T>
class ChangeHandler final {
public:
    using Function = std::function<void(const T&)>;

    ChangeHandler() = default;
    /// A handler that lives as long as the holder keeps it; any callable of a `const T&`.
    template <typename F>
        requires(!std::same_as<std::remove_cvref_t<F>, ChangeHandler> && std::invocable<F&, const T&>)
    ChangeHandler(F&& function)  // NOLINT(google-explicit-constructor): a handler reads as its function
        : state_(std::make_shared<State>(State{Function(std::forward<F>(function)), {}})) {}
    /// A handler that counts as empty once `isAlive` answers false (its owner was destroyed).
    ChangeHandler(Function function, std::function<bool()> isAlive)
        : state_(std::make_shared<State>(State{std::move(function), std::move(isAlive)})) {}
    /// A handler that counts as empty once `owner` has expired.
    template <typename Owner>
    static ChangeHandler Bound(const std::shared_ptr<Owner>& owner, Function function) {
        std::weak_ptr<Owner> weak = owner;
        return ChangeHandler(std::move(function), [weak] { return !weak.expired(); });
    }

    [[nodiscard]] bool IsEmpty() const {
        return !state_ || !state_->function || (state_->isAlive && !state_->isAlive());
    }
    void operator()(const T& value) const {
        if (!IsEmpty()) state_->function(value);
    }
    [[nodiscard]] friend bool operator==(const ChangeHandler& a, const ChangeHandler& b) noexcept {
        return a.state_ == b.state_;
    }

private:
    struct State {
        Function function;
        std::function<bool()> isAlive;
    };
    std::shared_ptr<const State> state_;
};

/// One value of type T with a list of change handlers, which screens use to show a value and
/// keep showing it as it changes. Every write notifies, also of an equal value. Main loop only.
/// Handlers run in list order; a handler that throws is logged and the others still run. A
/// handler may add or remove handlers while it runs: the change applies from the next write.
template <typename T>
class ChangebleValue final {
public:
    using Handler = ChangeHandler<T>;

    ChangebleValue() = default;
    explicit ChangebleValue(T initial) : _value(std::move(initial)) {}
    /// Attaches `first` without calling it, so creating the holder runs nothing.
    ChangebleValue(T initial, Handler first) : _value(std::move(initial)) { OnChange.push_back(std::move(first)); }

    [[nodiscard]] const T& Value() const noexcept { return _value; }
    /// Stores the value, then notifies every handler.
    void Value(T value) {
        _value = std::move(value);
        InvokeOnChange();
    }
    ChangebleValue& operator=(T value) {
        Value(std::move(value));
        return *this;
    }

    /// Calls `handler` at once with the current value, then appends it.
    void AddOnChange(Handler handler) {
        Call(handler);
        OnChange.push_back(std::move(handler));
    }
    /// Removes the first entry that is `handler`; nothing when absent.
    void RemoveOnChange(const Handler& handler) {
        for (auto it = OnChange.begin(); it != OnChange.end(); ++it) {
            if (*it == handler) {
                OnChange.erase(it);
                return;
            }
        }
    }
    /// Drops empty entries, then calls each remaining handler with the value at that moment.
    void InvokeOnChange() {
        std::erase_if(OnChange, [](const Handler& handler) { return handler.IsEmpty(); });
        const std::vector<Handler> handlers = OnChange;  // handlers may change the list
        for (const Handler& handler : handlers) Call(handler);
    }

    T _value{};
    std::vector<Handler> OnChange;

private:
    void Call(const Handler& handler) const {
        try {
            handler(_value);
        } catch (const std::exception& error) {
            base::Log::Exception("game.value", std::string("a change handler failed: ") + error.what());
        } catch (...) {
            base::Log::Exception("game.value", "a change handler failed");
        }
    }
};

}  // namespace game
