#pragma once

#include <engine/content/Asset.h>
#include <engine/core/Event.h>
#include <engine/core/Methods.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <any>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

class Archive;

/// One named member of an enum, for reading and printing enums by name.
struct EnumEntry {
    std::int64_t value = 0;
    std::string_view name;
};

/// Specialise for an enum to let content name its members:
///   template <> struct engine::EnumNames<Team> {
///       static std::span<const EnumEntry> Entries() { static constexpr EnumEntry e[] = {{0, "Blue"}, {1, "Red"}}; return e; }
///   };
/// Without it an enum reads and prints as its number only.
template <class E>
struct EnumNames {
    static std::span<const EnumEntry> Entries() { return {}; }
};

/// What kind of value a declared field holds; decides its JSON form and how it is copied.
enum class ValueKind : std::uint8_t {
    Bool,
    Int,
    Float,
    Text,
    Enum,
    Vector,      // glm::vec2/3/4: [x, y(, z(, w))]
    Quaternion,  // glm::quat: [x, y, z] Euler degrees or [x, y, z, w]
    Color,       // r, g, b, a floats: [r, g, b(, a)] or "#RRGGBB(AA)"
    Curve,       // keys of time, value, inTangent, outTangent
    Gradient,    // colour keys, alpha keys, mode
    List,        // std::vector of any declarable type
    Record,      // a plain struct with its own Serialize(Archive&)
    ObjectRef,   // Ref<SceneObject>: "#id" in the file, or "res:path" of a template
    ComponentRef,  // Ref<T> of a component type: "#id/Type", or "res:path" of a template
    AssetRef,    // Ref<T> of an asset type: "res:path"
    Event,       // ContentEvent<...>: bindings to methods of components
};

/// How a binding passes an argument to the method it calls.
enum class BindingArgument : std::uint8_t { None, Constant, PassedOn };

/// One listener bound in data: a method of a component called when the event is raised.
struct EventBinding {
    Ref<Component> target;  ///< resolved when the file is built; empty when unresolved
    std::string targetType;  ///< the component type name written in the file
    std::string method;
    BindingArgument argument = BindingArgument::None;
    std::any constant;  ///< the constant argument, already of the method's argument type
    bool enabled = true;
    std::string targetSpec;  ///< the reference as written ("#id/Type"), for printing and cloning
};

namespace detail {
struct SlotOps;
template <class T>
struct SlotOpsOf;
}  // namespace detail

/// A declared field seen without its C++ type: what archives work on.
struct Slot {
    ValueKind kind = ValueKind::Bool;
    void* field = nullptr;
    std::uint8_t size = 0;  ///< bytes of an Int or Float; components of a Vector
    bool isSigned = true;
    std::span<const EnumEntry> enumEntries;
    const detail::SlotOps* ops = nullptr;
};

namespace detail {

/// The typed operations behind a slot, one static table per C++ type.
struct SlotOps {
    const char* typeName = "";
    void (*copy)(void* to, const void* from) = nullptr;
    // List
    std::size_t (*listSize)(const void*) = nullptr;
    void (*listResize)(void*, std::size_t) = nullptr;
    Slot (*listElement)(void*, std::size_t) = nullptr;
    // Record
    void (*serialize)(void*, Archive&) = nullptr;
    // References
    Object* (*getRef)(const void*) = nullptr;
    bool (*setRef)(void*, Object*) = nullptr;  ///< false when the object is not of the field's type
    bool (*acceptsType)(std::type_index) = nullptr;  ///< for component references, by component type
    std::type_index refType = typeid(void);
    // Assets
    Ref<RefCounted> (*getAsset)(const void*) = nullptr;
    bool (*setAsset)(void*, const Ref<RefCounted>&) = nullptr;
    // Colours as four floats
    void (*getColor)(const void*, float out[4]) = nullptr;
    void (*setColor)(void*, const float in[4]) = nullptr;
    // Curves: keys as time, value, inTangent, outTangent
    std::vector<std::array<float, 4>> (*getCurve)(const void*) = nullptr;
    void (*setCurve)(void*, const std::vector<std::array<float, 4>>&) = nullptr;
    // Gradients: colour keys r,g,b,time; alpha keys alpha,time; mode 0 blend 1 fixed
    void (*getGradient)(const void*, std::vector<std::array<float, 4>>&, std::vector<std::array<float, 2>>&,
                        int&) = nullptr;
    void (*setGradient)(void*, const std::vector<std::array<float, 4>>&, const std::vector<std::array<float, 2>>&,
                        int) = nullptr;
    // Events
    std::vector<std::shared_ptr<EventBinding>>* (*bindings)(void*) = nullptr;
    void (*install)(void*, const std::shared_ptr<EventBinding>&) = nullptr;  ///< adds the data listener
    void (*reset)(void*) = nullptr;  ///< empties the event: no bindings, no listeners
    std::optional<std::type_index> (*passedType)() = nullptr;  ///< the event's first argument type
};

}  // namespace detail

/// A method that data may bind to or messages may call, as declared in `Serialize`.
struct MethodDecl {
    std::string_view name;
    std::optional<std::type_index> argumentType;
};

// ---- type traits used by the declaration templates ----

/// Specialise for a plain struct that cannot carry a Serialize of its own (a record shared with
/// code below the engine) to declare its fields from outside:
///   template <> struct engine::RecordFields<Stats> {
///       static void Serialize(engine::Archive& a, Stats& s) { a.Field("hp", s.hp); }
///   };
template <class T>
struct RecordFields {};

template <class T>
concept ArchiveRecord = std::is_class_v<T> && (requires(T& t, Archive& a) { t.Serialize(a); } ||
                                               requires(T& t, Archive& a) { RecordFields<T>::Serialize(a, t); });

/// A record held by `std::shared_ptr` (lists of records that other code shares): declared like
/// the record itself; an empty pointer gets a default record when read, and a copy copies the
/// record, never the pointer.
template <class T>
struct IsSharedRecord : std::false_type {};
template <class T>
    requires ArchiveRecord<T> && std::default_initializable<T>
struct IsSharedRecord<std::shared_ptr<T>> : std::true_type {
    using Record = T;
};

/// Colours are any struct of four floating-point members named r, g, b, a (the engine's
/// `Color`); 8-bit colours are not declarable, since content writes components in 0..1.
template <class T>
concept ArchiveColor = requires(T c) {
    requires std::floating_point<std::remove_cvref_t<decltype(c.r)>>;
    requires std::floating_point<std::remove_cvref_t<decltype(c.g)>>;
    requires std::floating_point<std::remove_cvref_t<decltype(c.b)>>;
    requires std::floating_point<std::remove_cvref_t<decltype(c.a)>>;
} && !ArchiveRecord<T>;

/// Curves: a type with `Keys()` of keyframes {time, value, inTangent, outTangent} that can be
/// built from a vector of those keys (the engine's `AnimationCurve`).
template <class T>
concept ArchiveCurve = requires(const T& c) {
    c.Keys().size();
    c.Keys()[0].time;
    c.Keys()[0].value;
    c.Keys()[0].inTangent;
    c.Keys()[0].outTangent;
    c.Evaluate(0.0f);
};

/// Gradients: colour keys {color, time}, alpha keys {alpha, time} and a mode (the engine's
/// `Gradient`).
template <class T>
concept ArchiveGradient = requires(const T& g) {
    g.ColorKeys()[0].color;
    g.ColorKeys()[0].time;
    g.AlphaKeys()[0].alpha;
    g.AlphaKeys()[0].time;
    g.Mode();
    g.Evaluate(0.0f);
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
    using Element = T;
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

template <class... Args>
class ContentEvent;
template <class T>
struct IsContentEvent : std::false_type {};
template <class... Args>
struct IsContentEvent<ContentEvent<Args...>> : std::true_type {};

template <class T>
[[nodiscard]] Slot MakeSlot(T& value);

/// The visitor every component type's `Serialize` is written against. One declaration serves
/// loading (strict for content, lenient for wire records), cloning, printing and references:
///
///   void Serialize(engine::Archive& a) {
///       a.Field("speed", speed);
///       a.Field("target", target);          // Ref<SceneObject> or Ref<SomeComponent>
///       a.Field("onReach", onReach);        // ContentEvent<...>
///       a.Method("Open", &Door::Open);      // callable from bindings and messages
///   }
///
/// Field names must be unique within a type. `Serialize` must declare the same fields in the
/// same order every time it runs (no branches on field values).
class Archive {
public:
    virtual ~Archive() = default;

    /// Declares a field. Supported: bool, integers, floating numbers, std::string, enums,
    /// glm vectors and quaternions, colours, curves, gradients, std::vector of those, plain
    /// records with their own Serialize, Ref<SceneObject>, Ref<component type>,
    /// Ref<asset type> and ContentEvent<...>.
    template <class T>
    void Field(std::string_view name, T& value) {
        Visit(name, MakeSlot(value));
    }

    /// Declares a method callable by name (bindings, messages, delayed calls).
    template <class T>
        requires std::derived_from<T, Component>
    void Method(std::string_view name, void (T::*method)()) {
        if (WantsMethods()) {
            Methods::Register<T>(std::string(name), method);
            DeclareMethod(MethodDecl{name, std::nullopt});
        }
    }
    template <class T, class A>
        requires std::derived_from<T, Component>
    void Method(std::string_view name, void (T::*method)(A)) {
        if (WantsMethods()) {
            Methods::Register<T>(std::string(name), method);
            DeclareMethod(MethodDecl{name, std::type_index(typeid(std::remove_cvref_t<A>))});
        }
    }

    /// The slot-level entry point; archives implement it.
    virtual void Visit(std::string_view name, const Slot& slot) = 0;

protected:
    [[nodiscard]] virtual bool WantsMethods() const { return false; }
    virtual void DeclareMethod(const MethodDecl&) {}
};

/// An event whose listeners may be bound in content. Bound listeners run before code
/// listeners, in file order; each is addressable by index (`Binding(i)`), e.g. to switch one
/// off. Copying shares the bindings; clones get their own, remapped to the copy.
template <class... Args>
class ContentEvent : public Event<Args...> {
public:
    [[nodiscard]] std::size_t BindingCount() const noexcept { return bindings_.size(); }
    /// The binding at `index` (file order); nullptr when out of range.
    [[nodiscard]] EventBinding* Binding(std::size_t index) const noexcept {
        return index < bindings_.size() ? bindings_[index].get() : nullptr;
    }
    /// Switches one bound listener on or off; false when out of range.
    bool SetBindingEnabled(std::size_t index, bool enabled) noexcept {
        if (index >= bindings_.size()) return false;
        bindings_[index]->enabled = enabled;
        return true;
    }

private:
    template <class T>
    friend struct detail::SlotOpsOf;
    std::vector<std::shared_ptr<EventBinding>> bindings_;
    std::vector<ListenerId> listenerIds_;
};

template <class T>
Slot MakeSlot(T& value) {
    Slot s;
    s.field = &value;
    if constexpr (std::is_same_v<T, bool>) {
        s.kind = ValueKind::Bool;
    } else if constexpr (std::is_integral_v<T>) {
        s.kind = ValueKind::Int;
        s.size = sizeof(T);
        s.isSigned = std::is_signed_v<T>;
    } else if constexpr (std::is_floating_point_v<T>) {
        s.kind = ValueKind::Float;
        s.size = sizeof(T);
    } else if constexpr (std::is_same_v<T, std::string>) {
        s.kind = ValueKind::Text;
    } else if constexpr (std::is_enum_v<T>) {
        s.kind = ValueKind::Enum;
        s.size = sizeof(T);
        s.isSigned = std::is_signed_v<std::underlying_type_t<T>>;
        s.enumEntries = EnumNames<T>::Entries();
    } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4>) {
        s.kind = ValueKind::Vector;
        s.size = static_cast<std::uint8_t>(T::length());
    } else if constexpr (std::is_same_v<T, glm::quat>) {
        s.kind = ValueKind::Quaternion;
    } else {
        const detail::SlotOps& ops = detail::SlotOpsOf<T>::Get();
        s.ops = &ops;
        if constexpr (IsVector<T>::value) {
            s.kind = ValueKind::List;
        } else if constexpr (IsContentEvent<T>::value) {
            s.kind = ValueKind::Event;
        } else if constexpr (IsRef<T>::value) {
            using Target = typename IsRef<T>::Target;
            if constexpr (std::is_same_v<Target, SceneObject>) {
                s.kind = ValueKind::ObjectRef;
            } else if constexpr (std::derived_from<Target, Component>) {
                s.kind = ValueKind::ComponentRef;
            } else {
                static_assert(std::derived_from<Target, Asset>, "a Ref field must hold a SceneObject, a component or an asset");
                s.kind = ValueKind::AssetRef;
            }
        } else if constexpr (ArchiveRecord<T> || IsSharedRecord<T>::value) {
            s.kind = ValueKind::Record;
        } else if constexpr (ArchiveColor<T>) {
            s.kind = ValueKind::Color;
        } else if constexpr (ArchiveCurve<T>) {
            s.kind = ValueKind::Curve;
        } else if constexpr (ArchiveGradient<T>) {
            s.kind = ValueKind::Gradient;
        } else {
            static_assert(sizeof(T) == 0, "this type cannot be declared as a field");
        }
    }
    return s;
}

}  // namespace engine

// How each declarable type is copied, read and printed: the slot operations behind MakeSlot.
#include <engine/content/detail/SlotOps.h>
