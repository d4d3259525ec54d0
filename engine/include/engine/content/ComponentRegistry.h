#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/ContentError.h>
#include <engine/core/Component.h>

#include <base/Json.h>

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

/// A component or data-asset type that content names but that is not built yet: it keeps the
/// fields the file gives as JSON, prints them, and does nothing else. Scenes can be authored
/// ahead of the code; registering the real type later replaces the placeholder.
template <class Base>
class Placeholder final : public Base {
public:
    explicit Placeholder(std::string typeName) : typeName_(std::move(typeName)) {}
    [[nodiscard]] const std::string& TypeName() const noexcept { return typeName_; }
    [[nodiscard]] const base::Json& Fields() const noexcept { return fields_; }
    void SetFields(base::Json fields) { fields_ = std::move(fields); }

private:
    std::string typeName_;
    base::Json fields_ = base::Json::object();
};

using PlaceholderComponent = Placeholder<Component>;
using PlaceholderAsset = Placeholder<DataAsset>;

enum class TypeCategory : std::uint8_t { Component, DataAsset, PlaceholderComponent, PlaceholderAsset };

/// What the registry knows of one type: its name, how to make one, its declared fields and
/// methods (collected once, at registration, from its `Serialize`).
struct TypeInfo {
    struct Method {
        std::string name;
        std::optional<std::type_index> argumentType;
    };
    std::string name;
    std::type_index type = typeid(void);
    TypeCategory category = TypeCategory::Component;
    std::function<Ref<Component>()> makeComponent;
    std::function<Ref<DataAsset>()> makeAsset;
    void (*serializeComponent)(Component&, Archive&) = nullptr;
    void (*serializeAsset)(DataAsset&, Archive&) = nullptr;
    bool (*isComponent)(const Component&) = nullptr;  ///< true for this type and types derived from it
    /// The type's `OnFieldsRead()`, when it has one: run after content wrote its fields (a
    /// load, an override, a clone) so that it can re-establish what the fields imply.
    void (*fieldsRead)(Component&) = nullptr;
    /// The type's `OnClonedFrom(const T& original)`, when it has one: run on a clone after its
    /// fields were copied, to copy what content cannot declare (state set in code).
    void (*clonedFrom)(Component& copy, const Component& original) = nullptr;
    /// The type's `CheckFields()`, when it has one: what content gave that the type refuses.
    FieldProblems (*checkComponent)(const Component&) = nullptr;
    FieldProblems (*checkAsset)(const DataAsset&) = nullptr;
    std::vector<std::string> fields;                 ///< in declaration order
    std::vector<Method> methods;

    [[nodiscard]] bool IsPlaceholder() const noexcept {
        return category == TypeCategory::PlaceholderComponent || category == TypeCategory::PlaceholderAsset;
    }
    [[nodiscard]] bool IsComponentType() const noexcept {
        return category == TypeCategory::Component || category == TypeCategory::PlaceholderComponent;
    }
    [[nodiscard]] const Method* FindMethod(std::string_view method) const;
};

namespace detail {
void RegisterType(TypeInfo info, const std::function<void(Archive&)>& declare);
}

/// Every component and data-asset type content may name, by name. Register at start-up (any
/// thread; the table is shared by every client and guarded). A type registered twice keeps
/// the last registration. The declared methods also go to `Methods`, so bindings, messages
/// and delayed calls share one method table.
class ComponentRegistry final {
public:
    /// Registers a component type (default-constructible, with `void Serialize(Archive&)`).
    template <class T>
        requires std::derived_from<T, Component> && std::default_initializable<T> && ArchiveRecord<T>
    static void Register(std::string name) {
        TypeInfo info;
        info.name = std::move(name);
        info.type = typeid(T);
        info.category = TypeCategory::Component;
        info.makeComponent = [] { return Ref<Component>(new T()); };
        info.serializeComponent = [](Component& c, Archive& a) { static_cast<T&>(c).Serialize(a); };
        info.isComponent = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        if constexpr (requires(T& t) { t.OnFieldsRead(); }) {
            info.fieldsRead = [](Component& c) { static_cast<T&>(c).OnFieldsRead(); };
        }
        if constexpr (requires(T& t, const T& o) { t.OnClonedFrom(o); }) {
            info.clonedFrom = [](Component& c, const Component& o) { static_cast<T&>(c).OnClonedFrom(static_cast<const T&>(o)); };
        }
        if constexpr (requires(const T& t) { { t.CheckFields() } -> std::same_as<FieldProblems>; }) {
            info.checkComponent = [](const Component& c) { return static_cast<const T&>(c).CheckFields(); };
        }
        detail::RegisterType(std::move(info), [](Archive& a) {
            Ref<T> sample(new T());
            sample->Serialize(a);
        });
    }
    /// Registers a data-asset type (derived from `DataAsset`).
    template <class T>
        requires std::derived_from<T, DataAsset> && std::default_initializable<T> && ArchiveRecord<T>
    static void RegisterAsset(std::string name) {
        TypeInfo info;
        info.name = std::move(name);
        info.type = typeid(T);
        info.category = TypeCategory::DataAsset;
        info.makeAsset = [] { return Ref<DataAsset>(new T()); };
        info.serializeAsset = [](DataAsset& d, Archive& a) { static_cast<T&>(d).Serialize(a); };
        if constexpr (requires(const T& t) { { t.CheckFields() } -> std::same_as<FieldProblems>; }) {
            info.checkAsset = [](const DataAsset& d) { return static_cast<const T&>(d).CheckFields(); };
        }
        detail::RegisterType(std::move(info), [](Archive& a) {
            Ref<T> sample(new T());
            sample->Serialize(a);
        });
    }
    /// Registers a data-only placeholder component type; ignored when a real type of that
    /// name is registered.
    static void RegisterPlaceholder(std::string name);
    static void RegisterPlaceholderAsset(std::string name);

    /// The type of that name; nullptr when unknown.
    [[nodiscard]] static const TypeInfo* Find(std::string_view name);
    /// The registered type of a component (its own type, else the nearest registered base in
    /// registration order); nullptr when none. Placeholders answer their own type.
    [[nodiscard]] static const TypeInfo* Of(const Component& component);
    [[nodiscard]] static const TypeInfo* Of(const DataAsset& asset);
    /// The type name content uses for this component ("" when unregistered).
    [[nodiscard]] static std::string TypeNameOf(const Component& component);
    /// Whether `component` is of the named type (or derived from it).
    [[nodiscard]] static bool IsOfType(const Component& component, std::string_view typeName);
    /// Every registered name, sorted.
    [[nodiscard]] static std::vector<std::string> Names();

    /// Runs the type's Serialize on the component; false when the type is not registered.
    static bool Serialize(Component& component, Archive& archive);
    static bool Serialize(DataAsset& asset, Archive& archive);
};

}  // namespace engine
