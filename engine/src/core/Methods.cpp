/*
 * Keeps a process-wide table from method name to callable entries, and delivers named messages to
 * the components of scene objects through it. Add fills the table under an exclusive lock, while
 * lookups share the lock. A message goes from an object, or each active object of a tree, to its
 * components one by one, and Invoke picks the entry that fits the component's type. Components
 * without such a method are passed over silently.
 */
#include <engine/core/Methods.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

struct Entry {
    std::type_index type;
    // Asked only when no earlier entry has the component's exact type, so it may accept derived
    // types too.
    bool (*matches)(const Component&);
    // Empty for a method without an argument; when set, Invoke refuses to call without one.
    std::optional<std::type_index> argumentType;
    Methods::Call call;
};

struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<std::string, std::vector<Entry>> byName;
};

Registry& TheRegistry() {
    // Built on first use, so Add also works from static initializers that run before this file's
    // own.
    static Registry registry;
    return registry;
}

// The entry for this component: its own type's registration first, else a base type's.
const Entry* Find(const std::vector<Entry>& entries, const Component& component) {
    const std::type_index dynamicType(typeid(component));
    const Entry* fallback = nullptr;
    for (const Entry& e : entries) {
        if (e.type == dynamicType) return &e;
        // Keeps the first match in registration order but goes on looking, since an exact type
        // further back still wins.
        if (fallback == nullptr && e.matches(component)) fallback = &e;
    }
    return fallback;
}

}  // namespace

void Methods::Add(std::type_index type, std::string name, bool (*matches)(const Component&),
                  std::optional<std::type_index> argumentType, Call call) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    // Registering the same type and name again replaces the entry in place, so a type has at most
    // one entry per name.
    std::vector<Entry>& entries = r.byName[name];
    for (Entry& e : entries) {
        if (e.type == type) {
            e = Entry{type, matches, argumentType, std::move(call)};
            return;
        }
    }
    entries.push_back(Entry{type, matches, argumentType, std::move(call)});
}

bool Methods::Has(const Component& component, std::string_view name) {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    auto it = r.byName.find(std::string(name));
    return it != r.byName.end() && Find(it->second, component) != nullptr;
}

std::optional<std::type_index> Methods::ArgumentType(const Component& component, std::string_view name) {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    auto it = r.byName.find(std::string(name));
    if (it == r.byName.end()) return std::nullopt;
    const Entry* e = Find(it->second, component);
    // Empty both for an unknown method and for one that takes no argument; Has tells the two
    // apart.
    return e != nullptr ? e->argumentType : std::nullopt;
}

bool Methods::Invoke(Component& component, std::string_view name, const std::any* argument) {
    Call call;
    bool needsArgument = false;
    {
        Registry& r = TheRegistry();
        std::shared_lock lock(r.mutex);
        auto it = r.byName.find(std::string(name));
        if (it == r.byName.end()) return false;
        const Entry* e = Find(it->second, component);
        if (e == nullptr) return false;
        // Copied, because once the lock is released another Add may overwrite the entry or move it
        // as the vector grows.
        call = e->call;
        needsArgument = e->argumentType.has_value();
    }
    // Called outside the lock: the method may register methods or send messages itself.
    if (needsArgument && (argument == nullptr || !argument->has_value())) {
        base::Log::Warning("engine.message", "method \"" + std::string(name) + "\" on \"" +
                                                 std::string(component.Name()) + "\" needs an argument; skipped");
        // True means the method was found, not that it ran; false is kept for an unknown name.
        return true;
    }
    call(component, argument);
    return true;
}

void Methods::ReportBadArgument(const Component& component, const std::type_info& expected) {
    base::Log::Warning("engine.message", "a method on \"" + std::string(component.Name()) +
                                             "\" got an argument that is not a " + expected.name() + "; skipped");
}

namespace {

void SendTo(SceneObject& object, std::string_view name, const std::any* argument) {
    // A copy of the list, so a method may add or remove components while the loop runs.
    const std::vector<Ref<Component>> components = object.Components();
    for (const Ref<Component>& c : components) {
        // Tested again before each call, since an earlier method may have destroyed a component or
        // switched the object off; the rest then get nothing.
        if (!c || !object.IsActiveInHierarchy()) continue;
        try {
            Methods::Invoke(*c, name, argument);
        } catch (const std::exception& e) {
            base::Log::Exception("engine.message", "method \"" + std::string(name) + "\" failed: " + e.what());
        } catch (...) {
            base::Log::Exception("engine.message", "method \"" + std::string(name) + "\" failed");
        }
    }
}

void SendToTree(const Ref<SceneObject>& object, std::string_view name, const std::any* argument) {
    if (!object || !object->IsActiveInHierarchy()) return;
    object->VisitTree(false, [&](const SceneObject& o) {
        SendTo(const_cast<SceneObject&>(o), name, argument);
        return true;
    });
}

}  // namespace

void Message(const Ref<SceneObject>& object, std::string_view name) {
    if (object && object->IsActiveInHierarchy()) SendTo(*object, name, nullptr);
}

void Message(const Ref<SceneObject>& object, std::string_view name, const std::any& argument) {
    if (object && object->IsActiveInHierarchy()) SendTo(*object, name, &argument);
}

void MessageTree(const Ref<SceneObject>& object, std::string_view name) { SendToTree(object, name, nullptr); }

void MessageTree(const Ref<SceneObject>& object, std::string_view name, const std::any& argument) {
    SendToTree(object, name, &argument);
}

}  // namespace engine
