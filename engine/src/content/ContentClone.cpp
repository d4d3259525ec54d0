/*
 * Copies components during a clone and then points their references at the copies.
 * BeginContentClone clears the thread's context, CopyContentComponent and NoteClonedObject record
 * each original with its copy, and FinishContentClone walks the copied fields and remaps them.
 * Remapping waits for the end because a component may refer to one that is copied after it. The
 * last two functions serve destruction: one hands a component to ContentState for tracking, the
 * other empties its references.
 */
#include "content/ContentClone.h"

#include "content/ContentState.h"
#include "content/JsonArchive.h"

#include <engine/content/ComponentRegistry.h>

#include <glm/gtc/quaternion.hpp>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace engine::detail {
namespace {

struct CopiedComponent {
    Ref<Component> copy;
    const TypeInfo* type = nullptr;
};

struct CloneContext {
    // Keys are plain addresses, so the originals must stay alive until the clone is finished.
    std::unordered_map<const Object*, Object*> map;  // original -> copy, for this clone only
    std::vector<CopiedComponent> copies;
};

// One context per thread keeps clones on different threads apart. A thread can gather only one
// clone at a time, since a new begin drops what was gathered.
thread_local CloneContext cloneContext;

void CopySlot(const Slot& to, const Slot& from) {
    switch (to.kind) {
        case ValueKind::Bool: *static_cast<bool*>(to.field) = *static_cast<const bool*>(from.field); return;
        case ValueKind::Int:
        case ValueKind::Enum:
        case ValueKind::Float: std::memcpy(to.field, from.field, to.size); return;
        case ValueKind::Text: *static_cast<std::string*>(to.field) = *static_cast<const std::string*>(from.field); return;
        // Here size counts floats, not bytes as in the numeric case above: a vector of size 3
        // copies 12 bytes.
        case ValueKind::Vector: std::memcpy(to.field, from.field, sizeof(float) * to.size); return;
        case ValueKind::Quaternion: *static_cast<glm::quat*>(to.field) = *static_cast<const glm::quat*>(from.field); return;
        default:
            // References, lists, records and the like use the copy operation of their own type;
            // without one the new field keeps its initial value.
            if (to.ops != nullptr && to.ops->copy != nullptr) to.ops->copy(to.field, from.field);
            return;
    }
}

// Judges by kind alone: a record may turn out to hold no references, which only visiting its
// fields can show.
bool MayHoldReferences(ValueKind kind) {
    return kind == ValueKind::ObjectRef || kind == ValueKind::ComponentRef || kind == ValueKind::List ||
           kind == ValueKind::Record || kind == ValueKind::Event;
}

template <class Visit>
void ForEachReference(const Slot& slot, Visit& visit) {
    switch (slot.kind) {
        case ValueKind::ObjectRef:
        case ValueKind::ComponentRef:
        case ValueKind::Event: visit(slot); return;
        case ValueKind::List: {
            const std::size_t n = slot.ops->listSize(slot.field);
            // The first element speaks for the whole list, so a long list of numbers costs one
            // check and no walk.
            if (n == 0 || !MayHoldReferences(slot.ops->listElement(slot.field, 0).kind)) return;
            for (std::size_t i = 0; i < n; ++i) ForEachReference(slot.ops->listElement(slot.field, i), visit);
            return;
        }
        case ValueKind::Record: {
            // A collector of its own for each level, because a record inside this one would
            // overwrite a shared collector during the loop.
            SlotCollector inner;
            slot.ops->serialize(slot.field, inner);
            for (const auto& s : inner.slots) ForEachReference(s.slot, visit);
            return;
        }
        default: return;
    }
}

void Remap(const Slot& slot, const std::unordered_map<const Object*, Object*>& map) {
    if (slot.kind == ValueKind::Event) {
        // The copy shares the original's bindings and listeners: give it bindings of its own.
        const std::vector<std::shared_ptr<EventBinding>> old = *slot.ops->bindings(slot.field);
        // old is a copy of the list and keeps the bindings alive, so they can be read after the
        // reset.
        slot.ops->reset(slot.field);
        for (const auto& b : old) {
            auto binding = std::make_shared<EventBinding>(*b);
            auto it = map.find(b->target.Get());
            // An original component is only ever mapped to a component copy, which makes this cast
            // valid. A target outside the clone is not in the map and stays as it was.
            if (it != map.end()) binding->target = Ref<Component>(static_cast<Component*>(it->second));
            slot.ops->install(slot.field, binding);
        }
        return;
    }
    Object* target = slot.ops->getRef(slot.field);
    if (target == nullptr) return;
    auto it = map.find(target);
    // References to things outside the cloned set keep pointing at the original target.
    if (it != map.end()) slot.ops->setRef(slot.field, it->second);
}

}  // namespace

void BeginContentClone() {
    cloneContext.map.clear();
    cloneContext.copies.clear();
}

// Gives null when the type is not registered as a component or the object is of an unregistered
// derived type; the caller must handle that.
Ref<Component> CopyContentComponent(const Component& original) {
    const TypeInfo* info = ComponentRegistry::Of(original);
    if (info == nullptr || !info->IsComponentType()) return {};
    Ref<Component> copy;
    if (const auto* placeholder = dynamic_cast<const PlaceholderComponent*>(&original)) {
        auto made = Ref<PlaceholderComponent>(new PlaceholderComponent(placeholder->TypeName()));
        made->SetFields(placeholder->Fields());
        copy = made;
    } else {
        // Of may have answered with a base type's entry, and a copy made from that would lose the
        // derived part.
        if (info->type != std::type_index(typeid(original))) return {};  // an unregistered derived type
        copy = info->makeComponent();
        thread_local SlotCollector from;  // reused: cloning is hot and slots are small
        thread_local SlotCollector to;
        from.slots.clear();
        to.slots.clear();
        // serializeComponent takes a mutable component, hence the cast; the original's slots are
        // only read from.
        info->serializeComponent(const_cast<Component&>(original), from);
        info->serializeComponent(*copy, to);
        // Fields are paired by position, relying on both runs visiting them in the same order. The
        // shorter count and the kind test cover a serialize function that visits different fields
        // depending on its values.
        const std::size_t n = std::min(from.slots.size(), to.slots.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (from.slots[i].slot.kind == to.slots[i].slot.kind) CopySlot(to.slots[i].slot, from.slots[i].slot);
        }
        // Both hooks run after all fields are copied but before remapping, so references in the
        // copy still lead to the original's targets.
        if (info->fieldsRead != nullptr) info->fieldsRead(*copy);
        if (info->clonedFrom != nullptr) info->clonedFrom(*copy, original);
    }
    cloneContext.map[&original] = copy.Get();
    // A placeholder holds its fields as data, with no references to remap; and its name may
    // since have been registered as a real type whose fields it does not have.
    if (dynamic_cast<const PlaceholderComponent*>(&original) == nullptr) cloneContext.copies.push_back({copy, info});
    return copy;
}

void NoteClonedObject(const SceneObject& original, SceneObject& copy) { cloneContext.map[&original] = &copy; }

void FinishContentClone() {
    CloneContext context;
    // Takes the gathered state out first, leaving the thread's context empty; the references held
    // for the copies end with this local.
    std::swap(context, cloneContext);
    auto visit = [&context](const Slot& slot) { Remap(slot, context.map); };
    thread_local SlotCollector slots;
    for (const CopiedComponent& c : context.copies) {
        if (c.type->serializeComponent == nullptr) continue;
        slots.slots.clear();
        c.type->serializeComponent(*c.copy, slots);
        for (const auto& s : slots.slots) ForEachReference(s.slot, visit);
    }
}

void NoteDestroyedComponent(Component& component) {
    if (ComponentRegistry::Of(component) == nullptr) return;
    if (ContentState* content = CurrentContent()) content->Track(Ref<Component>(&component));
}

// Empties events and object or component references, including those nested in lists and records;
// plain values stay as they are.
void ReleaseContentReferences(Component& component) {
    const TypeInfo* info = ComponentRegistry::Of(component);
    if (info == nullptr || info->serializeComponent == nullptr) return;
    // An entry found through the base-type fallback is not used; only an exactly registered type
    // is cleared.
    if (info->type != std::type_index(typeid(component))) return;
    SlotCollector slots;
    info->serializeComponent(component, slots);
    auto visit = [](const Slot& slot) {
        if (slot.kind == ValueKind::Event) {
            slot.ops->reset(slot.field);
        } else {
            slot.ops->setRef(slot.field, nullptr);
        }
    };
    for (const auto& s : slots.slots) ForEachReference(s.slot, visit);
}

}  // namespace engine::detail
