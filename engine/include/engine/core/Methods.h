#pragma once

#include <engine/core/Ref.h>

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace engine {

/// The methods of component types that data, messages and delayed calls may call by name.
/// A type registers its methods once (at start-up, from any thread); a method registered on a
/// base type serves derived types too, and a derived type's own registration wins. A method
/// takes no argument or one; the argument arrives as `std::any` and must hold that type
/// (numbers convert between int, int64, float and double).
class Methods final {
public:
    using Call = std::function<void(Component&, const std::any* argument)>;

    template <class T>
        requires std::derived_from<T, Component>
    static void Register(std::string name, void (T::*method)()) {
        Add(typeid(T), std::move(name), &Is<T>, std::nullopt,
            [method](Component& c, const std::any*) { (static_cast<T&>(c).*method)(); });
    }
    template <class T, class A>
        requires std::derived_from<T, Component>
    static void Register(std::string name, void (T::*method)(A)) {
        using Plain = std::remove_cvref_t<A>;
        Add(typeid(T), std::move(name), &Is<T>, std::type_index(typeid(Plain)),
            [method](Component& c, const std::any* argument) {
                if (std::optional<Plain> value = ArgumentAs<Plain>(argument)) {
                    (static_cast<T&>(c).*method)(*value);
                } else {
                    ReportBadArgument(c, typeid(Plain));
                }
            });
    }
    /// The general form, for code that binds methods it describes itself (content loading).
    static void Add(std::type_index type, std::string name, bool (*matches)(const Component&),
                    std::optional<std::type_index> argumentType, Call call);

    /// Whether `component`'s type has a method of that name.
    [[nodiscard]] static bool Has(const Component& component, std::string_view name);
    /// The argument type of that method, or nothing when it takes none or is missing.
    [[nodiscard]] static std::optional<std::type_index> ArgumentType(const Component& component, std::string_view name);
    /// Calls the method; false when the type has none of that name. A method that takes an
    /// argument, called without one or with one of another type, is skipped with a warning.
    static bool Invoke(Component& component, std::string_view name, const std::any* argument = nullptr);

    /// Converts a message argument to `A`; nothing when it cannot.
    template <class A>
    [[nodiscard]] static std::optional<A> ArgumentAs(const std::any* argument) {
        if (argument == nullptr || !argument->has_value()) return std::nullopt;
        if (const A* exact = std::any_cast<A>(argument)) return *exact;
        if constexpr (std::is_arithmetic_v<A> && !std::is_same_v<A, bool>) {
            if (const int* i = std::any_cast<int>(argument)) return static_cast<A>(*i);
            if (const std::int64_t* l = std::any_cast<std::int64_t>(argument)) return static_cast<A>(*l);
            if (const float* f = std::any_cast<float>(argument)) return static_cast<A>(*f);
            if (const double* d = std::any_cast<double>(argument)) return static_cast<A>(*d);
        }
        return std::nullopt;
    }

private:
    template <class T>
    static bool Is(const Component& c) {
        return dynamic_cast<const T*>(&c) != nullptr;
    }
    static void ReportBadArgument(const Component& component, const std::type_info& expected);
};

/// Calls method `name` on every component of `object` that has it (disabled ones too).
/// Nothing happens for a destroyed or inactive object or when no component has it.
void Message(const Ref<SceneObject>& object, std::string_view name);
void Message(const Ref<SceneObject>& object, std::string_view name, const std::any& argument);
/// The same for the object and each of its active descendants, depth-first.
void MessageTree(const Ref<SceneObject>& object, std::string_view name);
void MessageTree(const Ref<SceneObject>& object, std::string_view name, const std::any& argument);

}  // namespace engine
