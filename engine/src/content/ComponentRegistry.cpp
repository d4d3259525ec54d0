/*
 * Keeps the process-wide table of component and data asset types and answers lookups by name or by
 * live object. Registration runs a type's declare function against a Declarer, which notes field
 * and method names, and then stores the finished TypeInfo under an exclusive lock; lookups take a
 * shared lock. Names without a real type can be registered as placeholders, which a real
 * registration later replaces. The serialize, binding and record helpers at the end build on these
 * lookups and on the JSON archive code.
 */
#include <engine/content/ComponentRegistry.h>

#include "content/ContentState.h"
#include "content/JsonArchive.h"

#include <engine/content/Builtin.h>
#include <engine/content/Records.h>

#include <base/Log.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace engine {
namespace {

struct Table {
    std::shared_mutex mutex;
    std::map<std::string, std::shared_ptr<const TypeInfo>, std::less<>> byName;
    // Holds real types only: all placeholder components share one C++ type, so they can be told
    // apart by name alone.
    std::map<std::type_index, std::shared_ptr<const TypeInfo>> byType;
    std::vector<std::shared_ptr<const TypeInfo>> inOrder;  // for base-type fallbacks
    // Replaced registrations are kept: a load on another thread may still hold one.
    std::vector<std::shared_ptr<const TypeInfo>> retired;
};

Table& TheTable() {
    // Built on first use, so registrations made by static initialisers in other files find it
    // ready whatever their order.
    static Table table;
    return table;
}

// Looks at names only and ignores the slots' values. It writes into the caller's TypeInfo, which
// must stay in place while declare runs.
class Declarer final : public Archive {
public:
    explicit Declarer(TypeInfo& info) : info_(info) {}
    void Visit(std::string_view name, const Slot&) override {
        const std::string n(name);
        if (std::find(info_.fields.begin(), info_.fields.end(), n) != info_.fields.end()) {
            base::Log::Error("engine.content", "type " + info_.name + " declares the field \"" + n + "\" twice");
            return;
        }
        info_.fields.push_back(n);
    }

protected:
    [[nodiscard]] bool WantsMethods() const override { return true; }
    void DeclareMethod(const MethodDecl& method) override {
        for (TypeInfo::Method& m : info_.methods) {
            if (m.name == method.name) {
                // The entry keeps its place in the list and only the argument type changes, so the
                // declaration made last counts.
                m.argumentType = method.argumentType;  // a derived type's declaration wins
                return;
            }
        }
        info_.methods.push_back({std::string(method.name), method.argumentType});
    }

private:
    TypeInfo& info_;
};

void Store(std::shared_ptr<const TypeInfo> info) {
    Table& t = TheTable();
    std::unique_lock lock(t.mutex);
    auto existing = t.byName.find(info->name);
    if (existing != t.byName.end()) {
        // A placeholder gives way to a real type and to a placeholder of its own category. It
        // replaces only a placeholder of the other category, while a real type replaces whatever
        // holds its name.
        if (info->IsPlaceholder() && existing->second->category == info->category) return;  // already there
        if (info->IsPlaceholder() && !existing->second->IsPlaceholder()) return;  // a real type wins
        // Find and Of hand out raw pointers without the lock, so the replaced entry needs an owner
        // before byName drops it.
        t.retired.push_back(existing->second);
        std::erase(t.inOrder, existing->second);
        // This has to come before the insert below: when the same C++ type is registered again,
        // erasing afterwards would remove the new entry.
        if (!existing->second->IsPlaceholder()) t.byType.erase(existing->second->type);
    }
    t.byName[info->name] = info;
    if (!info->IsPlaceholder()) t.byType[info->type] = info;
    t.inOrder.push_back(info);
}

}  // namespace

const TypeInfo::Method* TypeInfo::FindMethod(std::string_view method) const {
    for (const Method& m : methods) {
        if (m.name == method) return &m;
    }
    return nullptr;
}

void detail::RegisterType(TypeInfo info, const std::function<void(Archive&)>& declare) {
    Declarer declarer(info);
    // Runs before Store and outside the lock, so other threads never see a type with half its
    // fields.
    declare(declarer);
    Store(std::make_shared<const TypeInfo>(std::move(info)));
}

void ComponentRegistry::RegisterPlaceholder(std::string name) {
    auto info = std::make_shared<TypeInfo>();
    info->name = name;
    info->type = typeid(PlaceholderComponent);
    info->category = TypeCategory::PlaceholderComponent;
    // The lambda keeps its own copy of the name, so each component it makes knows which missing
    // type it stands for.
    info->makeComponent = [name] { return Ref<Component>(new PlaceholderComponent(name)); };
    // With no test function, the fallback scan in Of passes over placeholders.
    info->isComponent = nullptr;
    Store(std::move(info));
}

void ComponentRegistry::RegisterPlaceholderAsset(std::string name) {
    auto info = std::make_shared<TypeInfo>();
    info->name = name;
    info->type = typeid(PlaceholderAsset);
    info->category = TypeCategory::PlaceholderAsset;
    info->makeAsset = [name] { return Ref<DataAsset>(new PlaceholderAsset(name)); };
    Store(std::move(info));
}

// The result stays valid after the lock is released, because replaced entries are retired and not
// freed.
const TypeInfo* ComponentRegistry::Find(std::string_view name) {
    Table& t = TheTable();
    std::shared_lock lock(t.mutex);
    auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : it->second.get();
}

const TypeInfo* ComponentRegistry::Of(const Component& component) {
    if (const auto* placeholder = dynamic_cast<const PlaceholderComponent*>(&component)) {
        // Looked up by name, since the C++ type is the same for all placeholders. This returns
        // before the lock below is taken; Find takes the same mutex, which one thread must not
        // lock twice.
        return Find(placeholder->TypeName());
    }
    Table& t = TheTable();
    std::shared_lock lock(t.mutex);
    auto it = t.byType.find(typeid(component));
    if (it != t.byType.end()) return it->second.get();
    // For a type not registered itself, the first entry in registration order that accepts the
    // component answers. The result may therefore describe a base type, and code that needs the
    // exact type must compare info->type.
    for (const auto& info : t.inOrder) {
        if (info->isComponent != nullptr && info->isComponent(component)) return info.get();
    }
    return nullptr;
}

// Unlike the component overload this has no base-type fallback: an unregistered asset type gives
// null.
const TypeInfo* ComponentRegistry::Of(const DataAsset& asset) {
    if (const auto* placeholder = dynamic_cast<const PlaceholderAsset*>(&asset)) return Find(placeholder->TypeName());
    Table& t = TheTable();
    std::shared_lock lock(t.mutex);
    auto it = t.byType.find(typeid(asset));
    return it == t.byType.end() ? nullptr : it->second.get();
}

std::string ComponentRegistry::TypeNameOf(const Component& component) {
    const TypeInfo* info = Of(component);
    return info == nullptr ? std::string() : info->name;
}

bool ComponentRegistry::IsOfType(const Component& component, std::string_view typeName) {
    const TypeInfo* info = Find(typeName);
    if (info == nullptr) return false;
    // A placeholder type matches only placeholders of exactly that name; a real type is tested
    // with its isComponent function.
    if (info->category == TypeCategory::PlaceholderComponent) {
        const auto* placeholder = dynamic_cast<const PlaceholderComponent*>(&component);
        return placeholder != nullptr && placeholder->TypeName() == typeName;
    }
    return info->isComponent != nullptr && info->isComponent(component);
}

std::vector<std::string> ComponentRegistry::Names() {
    Table& t = TheTable();
    std::shared_lock lock(t.mutex);
    std::vector<std::string> names;
    for (const auto& [name, info] : t.byName) names.push_back(name);
    return names;
}

// Returns false, with the archive untouched, when the type is unknown or has no serialize
// function.
bool ComponentRegistry::Serialize(Component& component, Archive& archive) {
    const TypeInfo* info = Of(component);
    if (info == nullptr || info->serializeComponent == nullptr) return false;
    info->serializeComponent(component, archive);
    return true;
}

bool ComponentRegistry::Serialize(DataAsset& asset, Archive& archive) {
    const TypeInfo* info = Of(asset);
    if (info == nullptr || info->serializeAsset == nullptr) return false;
    info->serializeAsset(asset, archive);
    return true;
}

namespace detail {

void InvokeBinding(const EventBinding& binding, const std::any* passed) {
    if (!binding.enabled || !binding.target) return;
    if (dynamic_cast<const PlaceholderComponent*>(binding.target.Get()) != nullptr) return;  // data only
    // Stays null when the binding neither holds a constant nor passes the event's value on. A
    // constant is used in place, so the binding must live through the call.
    const std::any* argument = nullptr;
    if (binding.argument == BindingArgument::Constant) argument = &binding.constant;
    if (binding.argument == BindingArgument::PassedOn) argument = passed;
    if (!Methods::Invoke(*binding.target, binding.method, argument)) {
        base::Log::Warning("engine.content", "a bound method \"" + binding.method + "\" is missing on \"" +
                                                 std::string(binding.target->Name()) + "\"; skipped");
    }
}

ContentErrors ReadRecordSlot(const base::Json& json, const Slot& slot, ReadMode mode, std::string_view context) {
    ContentErrors errors;
    ReadContext c;
    c.file = std::string(context);
    c.mode = mode;
    c.errors = &errors;
    // The context holds only a pointer to the loader and to errors, so both must outlive
    // ReadValue.
    const AssetLoader loader = BuiltinAssetLoader();
    c.assets = &loader;
    ReadValue(json, slot, c, "");
    // Only lenient reads log their errors; in other modes the returned list is the only notice.
    if (mode == ReadMode::Lenient) {
        for (const ContentError& e : errors) base::Log::Warning("engine.content", e.Text() + "; the default is kept");
    }
    return errors;
}

base::Json WriteRecordSlot(const Slot& slot) { return WriteValue(slot, WriteOptions{}); }

}  // namespace detail
}  // namespace engine
