/*
 * Renders a scene or a single object as indented text, with a line per object, then its components
 * and their field values, then its children. DumpScene and DumpObject share the recursive
 * DumpTree, which appends to one string passed down by reference. For a registered component, its
 * serialize function is run against a slot collector and the collected slots are written as JSON,
 * while References supplies the text for references and event bindings.
 */
#include <engine/content/ContentDump.h>

#include "content/JsonArchive.h"

#include <engine/content/ComponentRegistry.h>
#include <engine/core/Transform.h>

#include <string>

namespace engine {
namespace {

std::string IdText(const Object& o) { return '#' + std::to_string(static_cast<std::uint64_t>(o.Id())); }

// WriteValue calls this through WriteOptions for object references, component references and
// events. An event gives a list with a text per binding, such as "Light.SetEnabled(true) on #12
// (off)"; a reference gives "#12", or "#12/Light" when the target is a component, and JSON null
// when it is empty.
base::Json References(const Slot& slot) {
    if (slot.kind == ValueKind::Event) {
        base::Json list = base::Json::array();
        for (const auto& b : *slot.ops->bindings(slot.field)) {
            std::string text = b->targetType + "." + b->method;
            if (b->argument == BindingArgument::PassedOn) text += "(passed)";
            if (b->argument == BindingArgument::Constant) {
                const std::any& k = b->constant;
                // The pointer form of any_cast gives null on a type mismatch, so at most one of
                // these four tests adds text.
                if (const bool* v = std::any_cast<bool>(&k)) text += *v ? "(true)" : "(false)";
                if (const std::int64_t* v = std::any_cast<std::int64_t>(&k)) text += '(' + std::to_string(*v) + ')';
                if (const double* v = std::any_cast<double>(&k)) text += '(' + base::json::NumberText(*v) + ')';
                if (const std::string* v = std::any_cast<std::string>(&k)) text += "(\"" + *v + "\")";
            }
            text += " on " + (b->target.IsNull() ? std::string("nothing") : IdText(*b->target));
            if (!b->enabled) text += " (off)";
            list.push_back(text);
        }
        return list;
    }
    Object* target = slot.ops->getRef(slot.field);
    if (target == nullptr) return nullptr;
    std::string text = IdText(*target);
    if (auto* c = dynamic_cast<Component*>(target)) text += '/' + ComponentRegistry::TypeNameOf(*c);
    if (target->IsDestroyed()) text += " (destroyed)";
    return text;
}

std::string Vec(glm::vec3 v) {
    // The true flag asks for the shortest digits that restore the float, so 0.1f prints as 0.1 and
    // not 0.10000000149011612.
    return base::json::Dump(base::Json::array({detail::FloatJson(v.x, true), detail::FloatJson(v.y, true), detail::FloatJson(v.z, true)}));
}

void DumpTree(const SceneObject& o, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    const Transform& t = o.GetTransform();
    const glm::quat r = t.LocalRotation();
    out += indent + "- " + IdText(o) + " \"" + o.Name() + "\" " + (o.IsActiveSelf() ? "active" : "inactive") +
           " tag=" + std::string(o.Tag()) + " layer=" + std::to_string(o.Layer()) + " position=" + Vec(t.LocalPosition()) +
           " rotation=" +
           base::json::Dump(base::Json::array({detail::FloatJson(r.x, true), detail::FloatJson(r.y, true),
                                               detail::FloatJson(r.z, true), detail::FloatJson(r.w, true)})) +
           " scale=" + Vec(t.LocalScale()) + "\n";
    for (const Ref<Component>& c : o.Components()) {
        // Destroyed components get no entry of their own, though a reference to one is still
        // printed and marked "(destroyed)".
        if (c->IsDestroyed()) continue;
        const TypeInfo* info = ComponentRegistry::Of(*c);
        const std::string type = info != nullptr ? info->name : std::string("(unregistered)");
        out += indent + "    " + IdText(*c) + " " + type + (c->IsEnabled() ? "" : " disabled") + "\n";
        // A placeholder carries raw JSON fields, which are printed as they stand; the slot path
        // below is skipped for it.
        if (auto* placeholder = dynamic_cast<const PlaceholderComponent*>(c.Get())) {
            for (const auto& [key, value] : placeholder->Fields().items()) {
                out += indent + "      " + key + " = " + base::json::Dump(value) + "\n";
            }
            continue;
        }
        if (info == nullptr || info->serializeComponent == nullptr) continue;
        detail::SlotCollector slots;
        // The slots point into the component, so it must stay alive until WriteValue has read
        // them.
        info->serializeComponent(*c, slots);
        detail::WriteOptions options;
        options.enumNames = true;
        options.references = References;
        for (const auto& s : slots.slots) {
            out += indent + "      " + std::string(s.name) + " = " + base::json::Dump(detail::WriteValue(s.slot, options)) + "\n";
        }
    }
    for (const Ref<SceneObject>& child : t.Children()) DumpTree(*child, depth + 1, out);
}

}  // namespace

std::string DumpScene(const Ref<Scene>& scene) {
    if (scene.IsNull()) return "(no scene)\n";
    std::string out = "scene \"" + scene->Name() + "\" index " + std::to_string(scene->BuildIndex()) +
                      (scene->IsLoaded() ? " loaded" : " not loaded") + "\n";
    for (const Ref<SceneObject>& root : scene->Roots()) {
        // DumpTree prints whatever object it is given, so null and destroyed roots are filtered
        // here.
        if (!root.IsNull() && !root->IsDestroyed()) DumpTree(*root, 0, out);
    }
    return out;
}

std::string DumpObject(const Ref<SceneObject>& object) {
    if (object.IsNull()) return "(no object)\n";
    std::string out;
    DumpTree(*object, 0, out);
    return out;
}

}  // namespace engine
