/*
 * Turns a scene or template JSON document into live objects in two passes, so that a faulty file
 * is reported before the scene is touched. Validate checks the structure, flattens the object tree
 * into objects_ and reads component fields into new instances or scratch copies. Build then makes
 * the objects in batches, and Finish connects the references and event bindings that Handler
 * queued in fixups_. Problems are gathered in errors_, and a growing count there is how one step
 * learns that another failed. Any failure leads to Abort, which takes down what was built, and the
 * destructor does the same for a build left unfinished.
 */
#include "content/SceneBuilder.h"

#include "content/ContentClone.h"

#include <engine/core/Methods.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/core/Transform.h>

#include <base/Log.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace engine::detail {
namespace {

// Keys accepted on an object entry. A key missing here is reported as unknown, so a new property
// must be added to this list as well as read in ReadProps or CollectObject.
constexpr std::string_view kObjectKeys[] = {"id",       "name",  "active", "tag",        "layer",    "position",
                                            "rotation", "scale", "components", "children", "template", "overrides"};
// An override changes an object the template already has, so identity and structure keys such as
// "id", "children" and "template" are left out and get reported as unknown.
constexpr std::string_view kOverrideKeys[] = {"name", "active", "tag", "layer", "position", "rotation", "scale",
                                              "components"};
constexpr std::string_view kComponentKeys[] = {"type", "enabled", "fields", "index"};

// The array is taken by reference so that N is deduced and the key lists need no separate length.
template <std::size_t N>
bool Allowed(std::string_view key, const std::string_view (&keys)[N]) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Accepts exactly three numbers: [1, 2] and [1, "2", 3] both give an empty result, which the
// caller turns into an error with the right path.
std::optional<glm::vec3> Vec3(const base::Json& j) {
    if (!j.is_array() || j.size() != 3) return std::nullopt;
    glm::vec3 v;
    for (int i = 0; i < 3; ++i) {
        if (!j[static_cast<std::size_t>(i)].is_number()) return std::nullopt;
        v[i] = j[static_cast<std::size_t>(i)].get<float>();
    }
    return v;
}

// Joins the ids from position `from` on with ':'. For {"a", "b", "c"} and 1 the result is "b:c";
// when `from` is at or past the end it is empty, which Locate and Resolve take to mean the object
// itself and nothing inside it.
std::string Join(const std::vector<std::string>& ids, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < ids.size(); ++i) {
        if (!out.empty()) out += ':';
        out += ids[i];
    }
    return out;
}

// Tells whether a value of one type may be given to a method taking another. The four number types
// are interchangeable, so an int fits a float argument; bool is not among them and matches only
// itself.
bool Compatible(std::type_index passed, std::type_index argument) {
    if (passed == argument) return true;
    static const std::set<std::type_index> numbers = {typeid(int), typeid(std::int64_t), typeid(float), typeid(double)};
    return numbers.count(passed) != 0 && numbers.count(argument) != 0;
}

// Follows child indices down from `root`: {1, 0} is the first child of the second child. An empty
// path gives `root` back, and an index beyond the children gives an empty reference, so callers
// test the result.
Ref<SceneObject> Walk(const Ref<SceneObject>& root, const std::vector<std::size_t>& path) {
    Ref<SceneObject> at = root;
    for (std::size_t index : path) {
        if (at.IsNull() || index >= at->GetTransform().ChildCount()) return {};
        at = at->GetTransform().Child(index);
    }
    return at;
}

}  // namespace

// Tells the two forms apart by length: three numbers are degrees, four are a quaternion. The Euler
// product is y * x * z, so a vector is turned about z first, then x, then y; another order gives a
// different pose for the same file.
std::optional<glm::quat> EulerOrQuaternion(const base::Json& j) {
    if (!j.is_array()) return std::nullopt;
    for (const base::Json& v : j) {
        if (!v.is_number()) return std::nullopt;
    }
    if (j.size() == 3) {
        const glm::vec3 r = glm::radians(glm::vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>()));
        return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
               glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    }
    if (j.size() == 4) {
        // The file order is x, y, z, w while this constructor takes w first, hence j[3] in front.
        const glm::quat q(j[3].get<float>(), j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
        const float length = glm::length(q);
        if (length == 0.0f) return std::nullopt;
        // A quaternion already close to unit length is kept bit for bit, so values do not drift
        // when read again. Others are scaled: [0, 0, 0, 2] has length 2 and becomes w = 1. Zero
        // length was turned away above because it cannot be divided out.
        return std::fabs(length - 1.0f) < 1e-5f ? q : q / length;
    }
    return std::nullopt;
}

// Settles "#..." references and bindings while the file is read.
class ContentBuilder::Handler final : public ReferenceHandler {
public:
    // `final` says whether the component being read will stay in the result. With false it is a
    // scratch copy, and references are checked but not queued. `keep` is copied into each fixup so
    // that the component outlives the reading and its slot can still be written in Finish.
    Handler(ContentBuilder& builder, bool final, Ref<Component> keep) : b_(builder), final_(final), keep_(std::move(keep)) {}

    // Runs while fields are being read, when the target object may not be built yet. It therefore
    // checks the reference against the file and the template data, and leaves the real assignment
    // to Finish.
    void OnReference(const Slot& slot, std::string_view text, const std::string& path) override {
        std::optional<RefSpec> spec = ParseRefSpec(text);
        if (!spec) {
            b_.Error(path, "\"" + std::string(text) + "\" is not a reference (\"#id\", \"#id/Type\", \"#id:inner/Type\")");
            return;
        }
        std::optional<Location> at = b_.Locate(*spec, path);
        if (!at) return;
        // An object can carry several components, so a component slot needs the "/Type" part; the
        // next check refuses that part on an object slot.
        if (slot.kind == ValueKind::ComponentRef && spec->type.empty()) {
            b_.Error(path, "a component reference names its type: \"" + std::string(text) + "/Type\"");
            return;
        }
        if (slot.kind == ValueKind::ObjectRef && !spec->type.empty()) {
            b_.Error(path, "this field holds an object; write \"#" + Join(spec->ids, 0) + "\"");
            return;
        }
        if (!spec->type.empty()) {
            Component* candidate = Candidate(*at, spec->type, spec->index, path);
            if (candidate == nullptr) return;
            // A trial assignment that lets the slot itself decide whether it accepts this type.
            // The candidate may belong to the shared template and not to the copy, so for a
            // component that stays, the fixup overwrites it in Finish.
            if (!slot.ops->setRef(slot.field, candidate)) {
                b_.Error(path, "the field cannot hold a " + spec->type);
                return;
            }
        }
        // Nothing is queued for a scratch copy. BuildObject reads the same fields again into the
        // real component, with `final` true, and the fixup is made then.
        if (final_) b_.fixups_.push_back(Fixup{slot, *spec, path, keep_, nullptr});
    }

    // Checks an event binding as far as possible before its target is built: the target object,
    // the component type, the method and the argument. A binding that passes is queued, and Finish
    // fills in its target and installs it.
    void OnBinding(const Slot& slot, const std::shared_ptr<EventBinding>& binding, const std::string& path) override {
        std::optional<RefSpec> spec = ParseRefSpec(binding->targetSpec);
        if (!spec || !spec->type.empty()) {
            b_.Error(path + ".target", "a binding's target is an object id (\"#id\"); its type goes in \"type\"");
            return;
        }
        std::optional<Location> at = b_.Locate(*spec, path + ".target");
        if (!at) return;
        // The type comes from the binding's own key, not from the reference text. Putting it into
        // the spec makes Resolve return a component later; the index stays 0, so the first
        // component of that type is meant.
        spec->type = binding->targetType;
        Component* candidate = Candidate(*at, binding->targetType, 0, path + ".type");
        if (candidate == nullptr) return;
        // For a placeholder the method and argument checks are skipped, and the binding is queued
        // as it is.
        if (dynamic_cast<PlaceholderComponent*>(candidate) == nullptr) {
            if (!Methods::Has(*candidate, binding->method)) {
                b_.Error(path + ".method", binding->targetType + " has no method \"" + binding->method + "\"");
                return;
            }
            const std::optional<std::type_index> argument = Methods::ArgumentType(*candidate, binding->method);
            if (binding->argument == BindingArgument::None && argument) {
                b_.Error(path + ".argument", binding->method + " takes an argument; bind a constant or the passed value");
                return;
            }
            // Checked only when the method takes an argument, so passing an event's value on to a
            // method without one is no error here.
            if (binding->argument == BindingArgument::PassedOn && argument && !Compatible(*slot.ops->passedType(), *argument)) {
                b_.Error(path + ".argument", "the event passes a value " + binding->method + " cannot take");
                return;
            }
            if (binding->argument == BindingArgument::Constant) {
                if (!argument) {
                    b_.Error(path + ".argument", binding->method + " takes no argument");
                    return;
                }
                // The constant must match the argument's kind: bool for bool, text for text. A
                // number stored as std::int64_t or double fits any of the four types in
                // Compatible, so the constant 3 can go to a float argument.
                const std::any& k = binding->constant;
                const bool isNumber = k.type() == typeid(std::int64_t) || k.type() == typeid(double);
                const bool ok = (*argument == typeid(bool) && k.type() == typeid(bool)) ||
                                (*argument == typeid(std::string) && k.type() == typeid(std::string)) ||
                                (Compatible(typeid(double), *argument) && isNumber);
                if (!ok) {
                    b_.Error(path + ".argument.constant", "the constant does not fit the argument of " + binding->method);
                    return;
                }
            }
        }
        if (final_) b_.fixups_.push_back(Fixup{slot, *spec, path, keep_, binding});
    }

private:
    // Finds the component a reference will mean once built, from the list CandidatesAt predicts.
    // The index counts only components of the wanted type, from 0: with components A, B, A, the
    // type A and index 1 give the third one.
    Component* Candidate(const Location& at, const std::string& type, std::size_t index, const std::string& path) {
        if (ComponentRegistry::Find(type) == nullptr) {
            b_.Error(path, "unknown component type \"" + type + "\"");
            return nullptr;
        }
        std::size_t seen = 0;
        for (Component* c : b_.CandidatesAt(at)) {
            if (!ComponentRegistry::IsOfType(*c, type)) continue;
            if (seen++ == index) return c;
        }
        b_.Error(path, "the object has no " + type + (index > 0 ? " number " + std::to_string(index) : std::string()));
        return nullptr;
    }

    ContentBuilder& b_;
    bool final_;
    Ref<Component> keep_;
};

// Nothing is read yet; that waits for Validate. The loader is made in the body because it uses
// chain_ and the address of errors_, which must both be constructed by then.
ContentBuilder::ContentBuilder(std::string file, base::Json document, Kind kind, SourceChain chain, Ref<Scene> target)
    : file_(std::move(file)), document_(std::move(document)), kind_(kind), chain_(std::move(chain)), target_(std::move(target)) {
    loader_ = LoaderFor(chain_, &errors_);
}

// Dropping a builder halfway removes the objects it has made so far. Once done_ is set they are
// left standing.
ContentBuilder::~ContentBuilder() {
    if (!done_) Abort();
}

// Only records the problem and does not stop anything. Callers that must stop compare the size of
// errors_ before and after a step.
void ContentBuilder::Error(const std::string& path, std::string message) {
    errors_.push_back(ContentError{file_, path, std::move(message)});
}

// Can be called ahead of Build, which runs it itself if that was not done. validated_ is set
// before the work starts, so the document is not collected into objects_ a second time.
bool ContentBuilder::Validate() {
    validated_ = true;
    ReadTop();
    // Fields are read only from a file whose structure is sound. By then ids_ and objects_ are
    // complete, so a reference may point to an object that comes later in the file.
    if (errors_.empty()) {
        for (std::size_t i = 0; i < objects_.size(); ++i) ReadObjectFields(i);
    }
    if (!errors_.empty()) {
        Abort();  // components read so far may refer to each other; let them go
        return false;
    }
    return true;
}

// A wrong root or format ends the reading at once, since further errors would mean little. Unknown
// keys are recorded and the reading goes on, so one run can report several mistakes.
void ContentBuilder::ReadTop() {
    const base::Json& d = document_;
    if (!d.is_object()) {
        Error("", "the file is not a JSON object (or not valid JSON)");
        return;
    }
    const char* format = kind_ == Kind::Scene ? "scene/1" : "template/1";
    if (base::json::GetText(d, "format") != format) {
        Error("format", std::string("expected \"format\": \"") + format + "\"");
        return;
    }
    for (const auto& [key, value] : d.items()) {
        (void)value;
        const bool known = kind_ == Kind::Scene ? (key == "format" || key == "name" || key == "objects")
                                                : (key == "format" || key == "root");
        if (!known) Error(key, "unknown key \"" + key + "\"");
    }
    if (kind_ == Kind::Scene) {
        if (const base::Json* name = base::json::Find(d, "name")) {
            if (!name->is_string()) Error("name", "the scene name is a text");
            else sceneName_ = name->get<std::string>();
        }
        // The list must be there but may be empty: Build then has nothing to make and finishes on
        // its first call.
        const base::Json* objects = base::json::Find(d, "objects");
        if (objects == nullptr || !objects->is_array()) {
            Error("objects", "a scene has a list of \"objects\"");
            return;
        }
        // The parent -1 marks a top-level object; BuildObject and Abort treat a negative parent
        // that way.
        for (std::size_t i = 0; i < objects->size(); ++i) CollectObject((*objects)[i], "objects[" + std::to_string(i) + "]", -1);
    } else {
        const base::Json* root = base::json::Find(d, "root");
        if (root == nullptr || !root->is_object()) {
            Error("root", "a template has one \"root\" object");
            return;
        }
        CollectObject(*root, "root", -1);
    }
}

// Fills only the properties present in `j`. The others stay unset, and ApplyProps leaves the
// object's value alone for those. The result covers errors added by this call, not earlier ones.
bool ContentBuilder::ReadProps(const base::Json& j, const std::string& path, Props& p, bool treeKeys) {
    const std::size_t before = errors_.size();
    for (const auto& [key, value] : j.items()) {
        (void)value;
        if (treeKeys ? !Allowed(key, kObjectKeys) : !Allowed(key, kOverrideKeys)) {
            Error(path + "." + key, "unknown key \"" + key + "\"");
        }
    }
    if (const base::Json* v = base::json::Find(j, "name")) {
        if (v->is_string()) p.name = v->get<std::string>();
        else Error(path + ".name", "a name is a text");
    }
    if (const base::Json* v = base::json::Find(j, "active")) {
        if (v->is_boolean()) p.active = v->get<bool>();
        else Error(path + ".active", "expected true or false");
    }
    if (const base::Json* v = base::json::Find(j, "tag")) {
        if (!v->is_string()) {
            Error(path + ".tag", "a tag is a text");
        } else if (Tags::Current().Find(v->get<std::string>()) < 0) {
            Error(path + ".tag", "the tag \"" + v->get<std::string>() + "\" is not defined (content/tags-and-layers.json)");
        } else {
            p.tag = v->get<std::string>();
        }
    }
    if (const base::Json* v = base::json::Find(j, "layer")) {
        // An integer must lie below Layers::Count and needs no defined name. A text must be a
        // defined name, for which NameToLayer gives a number that is not negative.
        if (v->is_number_integer() && v->get<int>() >= 0 && v->get<int>() < Layers::Count) {
            p.layer = v->get<int>();
        } else if (v->is_string() && Layers::Current().NameToLayer(v->get<std::string>()) >= 0) {
            p.layer = Layers::Current().NameToLayer(v->get<std::string>());
        } else {
            Error(path + ".layer", "a layer is a number 0..31 or a defined layer name");
        }
    }
    if (const base::Json* v = base::json::Find(j, "position")) {
        if (auto x = Vec3(*v)) p.position = *x;
        else Error(path + ".position", "expected [x, y, z]");
    }
    if (const base::Json* v = base::json::Find(j, "rotation")) {
        if (auto x = EulerOrQuaternion(*v)) p.rotation = *x;
        else Error(path + ".rotation", "expected Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
    }
    if (const base::Json* v = base::json::Find(j, "scale")) {
        if (auto x = Vec3(*v)) p.scale = *x;
        else Error(path + ".scale", "expected [x, y, z]");
    }
    return errors_.size() == before;
}

// Decides for each entry whether it adds a component or changes one the template has.
// `templateObject` is null for a plain object, so every accepted entry then gets a new instance.
// Otherwise an entry without "index" means the first component of its type, and a new one is made
// only if the template object has none. Entries with errors are skipped, so `out` can be shorter
// than `list`.
void ContentBuilder::CollectComponents(const base::Json& list, const std::string& path, const SceneObject* templateObject,
                                       std::vector<PComponent>& out) {
    if (!list.is_array()) {
        Error(path, "\"components\" is a list");
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const base::Json& c = list[i];
        const std::string cpath = path + "[" + std::to_string(i) + "]";
        if (!c.is_object()) {
            Error(cpath, "a component is an object with a \"type\"");
            continue;
        }
        for (const auto& [key, value] : c.items()) {
            (void)value;
            if (!Allowed(key, kComponentKeys)) Error(cpath + "." + key, "unknown key \"" + key + "\"");
        }
        PComponent pc;
        pc.path = cpath;
        const std::string type = base::json::GetText(c, "type");
        pc.type = ComponentRegistry::Find(type);
        if (pc.type == nullptr || !pc.type->IsComponentType()) {
            Error(cpath + ".type", type.empty() ? "a component needs a \"type\"" : "unknown component type \"" + type + "\"");
            continue;
        }
        if (const base::Json* e = base::json::Find(c, "enabled")) {
            if (e->is_boolean()) pc.enabled = e->get<bool>();
            else Error(cpath + ".enabled", "expected true or false");
        }
        if (const base::Json* f = base::json::Find(c, "fields")) {
            // This points into document_, as does PObject::json, so the document must stay
            // unchanged while objects_ is in use.
            if (!f->is_object()) Error(cpath + ".fields", "\"fields\" is an object");
            else pc.fields = f;
        }
        std::size_t index = 0;
        if (const base::Json* x = base::json::Find(c, "index")) {
            if (!x->is_number_unsigned() || templateObject == nullptr) {
                Error(cpath + ".index", "\"index\" picks the nth component of that type of a template object");
                continue;
            }
            index = x->get<std::size_t>();
        }
        if (templateObject != nullptr) {
            std::size_t seen = 0;
            const auto& existing = templateObject->Components();
            for (std::size_t k = 0; k < existing.size(); ++k) {
                if (!ComponentRegistry::IsOfType(*existing[k], type)) continue;
                // `index` counts within the type, while overrideOf is a position among all
                // components. With A, B, A on the template object, type A and index 1 match at k =
                // 2, so overrideOf becomes 2.
                if (seen++ == index) {
                    pc.overrideOf = k;
                    break;
                }
            }
            // With index 0 a missing match means "add this component", but a higher index clearly
            // asked for an existing one, so that is an error.
            if (pc.overrideOf == static_cast<std::size_t>(-1) && index > 0) {
                Error(cpath + ".index", "the template object has no " + type + " number " + std::to_string(index));
                continue;
            }
        }
        // Exactly one of the two is set: overrideOf for a change to a template component, or
        // `instance` for a new one. Later steps test `instance` to tell them apart.
        if (pc.overrideOf == static_cast<std::size_t>(-1)) pc.instance = pc.type->makeComponent();
        out.push_back(std::move(pc));
    }
}

// Stores the entry first and then its children, depth first. For A with child B, followed by C,
// the indices are 0, 1, 2 and the parents -1, 0, -1. BuildObject relies on this order, because a
// parent must exist before its children are made.
void ContentBuilder::CollectObject(const base::Json& j, const std::string& path, std::ptrdiff_t parent) {
    if (!j.is_object()) {
        Error(path, "an object entry is a JSON object");
        return;
    }
    const std::size_t index = objects_.size();
    objects_.emplace_back();
    {
        PObject& o = objects_.back();
        o.path = path;
        o.parent = parent;
        o.json = &j;
        const base::Json* id = base::json::Find(j, "id");
        if (id == nullptr || !id->is_string() || id->get<std::string>().empty()) {
            Error(path + ".id", "every object has a text \"id\", unique in the file");
        } else {
            const std::string& text = id->get_ref<const std::string&>();
            // These characters separate the parts of a reference such as "#a:b/Type[2]", so an id
            // containing one could not be referred to.
            if (text.find_first_of(":/#[]") != std::string::npos) {
                Error(path + ".id", "an id may not contain ':', '/', '#', '[' or ']'");
            } else if (!ids_.emplace(text, index).second) {
                Error(path + ".id", "the id \"" + text + "\" is used twice");
            }
            o.id = text;
        }
        ReadProps(j, path, o.props, true);
        if (const base::Json* t = base::json::Find(j, "template")) {
            if (!t->is_string() || !IsSafeContentPath(t->get<std::string>())) {
                Error(path + ".template", "a template is a resource path (\"Templates/Bot\")");
            } else {
                // LoadTemplate may come back empty with or without errors of its own. The count
                // tells a template that was not found from one that was found but failed, and the
                // message differs.
                const std::size_t before = errors_.size();
                o.tpl = LoadTemplate(chain_, t->get<std::string>(), &errors_);
                if (!o.tpl && errors_.size() == before) {
                    Error(path + ".template", "no template \"" + t->get<std::string>() + "\"");
                } else if (!o.tpl) {
                    Error(path + ".template", "the template \"" + t->get<std::string>() + "\" failed to load");
                }
            }
        }
    }
    // objects_ may grow below; index, not references, from here on
    if (objects_[index].tpl) {
        const std::shared_ptr<TemplateData> tpl = objects_[index].tpl;
        if (const base::Json* list = base::json::Find(j, "components")) {
            std::vector<PComponent> out;
            CollectComponents(*list, path + ".components", tpl->root.Get(), out);
            objects_[index].components = std::move(out);
        }
        if (const base::Json* ov = base::json::Find(j, "overrides")) {
            if (!ov->is_object()) {
                Error(path + ".overrides", "\"overrides\" maps template ids to changes");
            } else {
                for (const auto& [inner, change] : ov->items()) {
                    const std::string opath = path + ".overrides." + inner;
                    auto where = tpl->idPaths.find(inner);
                    // An empty path stands for the template's root. Its changes belong on the
                    // entry itself, so that there is one place for them.
                    if (where == tpl->idPaths.end() || where->second.empty()) {
                        Error(opath, "the template has no inner object \"" + inner + "\" (its root is changed on the entry itself)");
                        continue;
                    }
                    if (!change.is_object()) {
                        Error(opath, "an override is an object");
                        continue;
                    }
                    POverride o;
                    o.inner = inner;
                    o.childPath = where->second;
                    ReadProps(change, opath, o.props, false);
                    // Found in the shared template only to match component entries against it. The
                    // changes go to the copy in BuildObject, which walks the same childPath again.
                    Ref<SceneObject> target = Walk(tpl->root, o.childPath);
                    if (const base::Json* list = base::json::Find(change, "components")) {
                        CollectComponents(*list, opath + ".components", target.Get(), o.components);
                    }
                    objects_[index].overrides.push_back(std::move(o));
                }
            }
        }
    } else {
        if (base::json::Find(j, "overrides") != nullptr) Error(path + ".overrides", "only a template instance has overrides");
        if (const base::Json* list = base::json::Find(j, "components")) {
            std::vector<PComponent> out;
            CollectComponents(*list, path + ".components", nullptr, out);
            objects_[index].components = std::move(out);
        }
    }
    // A template instance can have children too; they are placed under the root of its copy.
    if (const base::Json* children = base::json::Find(j, "children")) {
        if (!children->is_array()) {
            Error(path + ".children", "\"children\" is a list of objects");
        } else {
            for (std::size_t i = 0; i < children->size(); ++i) {
                CollectObject((*children)[i], path + ".children[" + std::to_string(i) + "]", static_cast<std::ptrdiff_t>(index));
            }
        }
    }
}

// Reads the JSON fields into `target`. It is used on a new instance, on a scratch copy to check an
// override early, and on the copied template component to apply that override. Fields that the
// JSON does not name keep the values `target` already has.
void ContentBuilder::ReadComponent(PComponent& c, const Ref<Component>& target, bool final, std::size_t) {
    if (c.fields == nullptr) return;
    if (auto* placeholder = dynamic_cast<PlaceholderComponent*>(target.Get())) {
        // A placeholder holds its fields as JSON, so they are merged by key and not checked. {"a":
        // 1, "b": 2} changed by {"b": 3} gives {"a": 1, "b": 3}; a nested value is replaced whole.
        base::Json merged = placeholder->Fields();
        for (const auto& [key, value] : c.fields->items()) merged[key] = value;
        placeholder->SetFields(std::move(merged));
        return;
    }
    Handler handler(*this, final, target);
    ReadContext context;
    context.file = file_;
    context.mode = ReadMode::Strict;
    context.errors = &errors_;
    context.references = &handler;
    context.assets = &loader_;
    const TypeInfo* type = c.type;
    Component& component = *target;
    const std::size_t before = errors_.size();
    ReadFields(*c.fields, [type, &component](Archive& a) { type->serializeComponent(component, a); }, context,
               c.path + ".fields");
    if (type->fieldsRead != nullptr) type->fieldsRead(component);
    // Only whole components: an override's scratch copy lacks the template's own values.
    if (final && type->checkComponent != nullptr && errors_.size() == before) {
        for (FieldProblem& p : type->checkComponent(component)) Error(c.path + ".fields." + p.field, std::move(p.message));
    }
}

// Reads new components into the instances that will be attached. Overrides go into a throwaway
// component, because the template is shared and must not be changed; this finds their errors
// before any object is made.
void ContentBuilder::ReadObjectFields(std::size_t index) {
    PObject& o = objects_[index];
    for (PComponent& c : o.components) {
        if (c.instance) {
            ReadComponent(c, c.instance, true, index);
        } else {
            ReadComponent(c, c.type->makeComponent(), false, index);  // an override: checked on a scratch copy
        }
    }
    for (POverride& ov : o.overrides) {
        for (PComponent& c : ov.components) {
            ReadComponent(c, c.instance ? c.instance : c.type->makeComponent(), c.instance.IsNull() ? false : true, index);
        }
    }
}

// Checks the object part of a reference without needing anything built. "#a:b:c" looks up "a" in
// this file and then "b:c" among the inner ids of its template, which are stored joined in that
// form. `spec.ids` must not be empty.
std::optional<ContentBuilder::Location> ContentBuilder::Locate(const RefSpec& spec, const std::string& path) {
    auto it = ids_.find(spec.ids[0]);
    if (it == ids_.end()) {
        Error(path, "no object with the id \"" + spec.ids[0] + "\" in this file");
        return std::nullopt;
    }
    Location at{it->second, Join(spec.ids, 1)};
    if (!at.inner.empty()) {
        const PObject& o = objects_[at.object];
        if (!o.tpl) {
            Error(path, "\"" + spec.ids[0] + "\" is not a template instance, so \":" + at.inner + "\" names nothing");
            return std::nullopt;
        }
        if (o.tpl->idPaths.find(at.inner) == o.tpl->idPaths.end()) {
            Error(path, "the template of \"" + spec.ids[0] + "\" has no object \"" + at.inner + "\"");
            return std::nullopt;
        }
    }
    return at;
}

// Gives null when the entry leaves that inner object unchanged, which is the usual case and no
// error.
const ContentBuilder::POverride* ContentBuilder::OverrideAt(const PObject& o, std::string_view inner) const {
    for (const POverride& ov : o.overrides) {
        if (ov.inner == inner) return &ov;
    }
    return nullptr;
}

// Predicts the components an object will have once built: those of the template first, then the
// newly added ones. BuildObject attaches in the same order, and Resolve counts by index, so
// changing the order here would make a checked reference land on another component. Override
// entries are skipped because the template's component already stands for them.
std::vector<Component*> ContentBuilder::CandidatesAt(const Location& at) const {
    std::vector<Component*> out;
    const PObject& o = objects_[at.object];
    const std::vector<PComponent>* added = &o.components;
    if (o.tpl) {
        Ref<SceneObject> object = o.tpl->root;
        if (!at.inner.empty()) {
            // The lookup is used without a test because Locate has already made sure that this
            // inner id exists.
            object = Walk(o.tpl->root, o.tpl->idPaths.find(at.inner)->second);
            const POverride* ov = OverrideAt(o, at.inner);
            added = ov != nullptr ? &ov->components : nullptr;
        }
        if (object) {
            for (const Ref<Component>& c : object->Components()) out.push_back(c.Get());
        }
    }
    if (added != nullptr) {
        for (const PComponent& c : *added) {
            if (c.instance) out.push_back(c.instance.Get());
        }
    }
    return out;
}

// Sets only what the file gave. SetActive comes last so that the name, layer and transform are in
// place before the object's active state changes.
void ContentBuilder::ApplyProps(SceneObject& object, const Props& p) {
    if (p.name) object.SetName(*p.name);
    if (p.tag) object.SetTag(*p.tag);
    if (p.layer) object.SetLayer(*p.layer);
    Transform& t = object.GetTransform();
    if (p.position) t.SetLocalPosition(*p.position);
    if (p.rotation) t.SetLocalRotation(*p.rotation);
    if (p.scale) t.SetLocalScale(*p.scale);
    if (p.active) object.SetActive(*p.active);
}

// Makes one object from its collected data. The parent comes from objects_ and must be built
// already. o.built must be set for the children, for Resolve and for Abort to find the object.
void ContentBuilder::BuildObject(PObject& o) {
    const Ref<SceneObject> parent = o.parent >= 0 ? objects_[static_cast<std::size_t>(o.parent)].built : Ref<SceneObject>();
    if (o.tpl) {
        // A top-level copy has no parent, so it is cloned under a helper object in target_ and
        // then detached. The helper is made at the first need, serves later top-level copies too,
        // and goes away in Finish or Abort.
        if (parent.IsNull() && staging_.IsNull()) staging_ = SceneObject::CreateIn("(staging)", target_);
        Ref<SceneObject> copy = Clone(o.tpl->root, parent.IsNull() ? staging_ : parent);
        if (copy.IsNull()) {
            Error(o.path, "the template could not be copied");
            return;
        }
        if (parent.IsNull()) copy->GetTransform().SetParent({}, false);
        copy->SetName(o.tpl->root->Name());
        // Set before the changes are applied, so that Abort can find and destroy the copy if one
        // of them fails.
        o.built = copy;
        auto apply = [&](const Ref<SceneObject>& at, const Props& props, std::vector<PComponent>& components) {
            if (at.IsNull()) return;
            for (PComponent& c : components) {
                if (c.instance) {
                    if (c.enabled) c.instance->SetEnabled(*c.enabled);
                    at->AttachComponent(c.instance);
                } else if (c.overrideOf < at->Components().size()) {
                    const Ref<Component> existing = at->Components()[c.overrideOf];
                    // The second reading of an override, now into the copy and with `final` true:
                    // references are queued and the component is checked together with the values
                    // from the template.
                    ReadComponent(c, existing, true, 0);
                    if (c.enabled) existing->SetEnabled(*c.enabled);
                }
            }
            ApplyProps(*at, props);
        };
        // childPath holds child indices from the template. They fit here because the copy is
        // fresh: children of the entry itself have later indices in objects_ and are not built
        // yet.
        for (POverride& ov : o.overrides) apply(Walk(copy, ov.childPath), ov.props, ov.components);
        apply(copy, o.props, o.components);
        return;
    }
    Ref<SceneObject> object = parent.IsNull() ? SceneObject::CreateIn(o.id, target_) : SceneObject::Create(o.id, parent);
    if (object.IsNull()) {
        Error(o.path, "the object could not be made");
        return;
    }
    Props props = o.props;
    if (!props.name) props.name = o.id;
    // `instance` is set for all components here, because CollectComponents makes overrides only
    // for template objects.
    for (PComponent& c : o.components) {
        if (c.enabled) c.instance->SetEnabled(*c.enabled);
        object->AttachComponent(c.instance);
    }
    ApplyProps(*object, props);
    o.built = object;
}

// Makes at most `maxObjects` objects per call, so the work can be spread out. Five objects with a
// limit of 2 take three calls, making 2, 2 and 1, and the third returns true. False means either
// "not finished" or "failed"; after a failure errors_ is not empty, and further calls keep
// returning false.
bool ContentBuilder::Build(std::size_t maxObjects) {
    if (failed_ || done_) return done_;
    if (!validated_ && !Validate()) return false;
    std::size_t made = 0;
    while (cursor_ < objects_.size() && made < maxObjects) {
        const std::size_t before = errors_.size();
        BuildObject(objects_[cursor_]);
        ++cursor_;
        ++made;
        if (errors_.size() != before) {
            Abort();
            return false;
        }
    }
    if (cursor_ < objects_.size()) return false;
    Finish();
    if (!errors_.empty()) {
        Abort();
        return false;
    }
    // From here on Abort does nothing, so the destructor leaves the finished objects alone.
    done_ = true;
    return true;
}

// Repeats the search of Locate and Candidate on the built objects, without recording errors. An
// unknown id, a missing child or too few components of the type all give null, and Finish reports
// that.
Object* ContentBuilder::Resolve(const RefSpec& spec) const {
    auto it = ids_.find(spec.ids[0]);
    if (it == ids_.end()) return nullptr;
    const PObject& o = objects_[it->second];
    Ref<SceneObject> object = o.built;
    const std::string inner = Join(spec.ids, 1);
    if (!inner.empty()) {
        if (!o.tpl) return nullptr;
        auto where = o.tpl->idPaths.find(inner);
        if (where == o.tpl->idPaths.end()) return nullptr;
        object = Walk(object, where->second);
    }
    if (object.IsNull()) return nullptr;
    if (spec.type.empty()) return object.Get();
    std::size_t seen = 0;
    for (const Ref<Component>& c : object->Components()) {
        if (!ComponentRegistry::IsOfType(*c, spec.type)) continue;
        if (seen++ == spec.index) return c.Get();
    }
    return nullptr;
}

// Runs once all objects exist, so references may point forward, or two objects may point at each
// other. It goes on after a bad fixup in order to report the rest as well.
void ContentBuilder::Finish() {
    for (Fixup& f : fixups_) {
        Object* target = Resolve(f.spec);
        if (target == nullptr) {
            Error(f.path, "the reference did not resolve once built");
            continue;
        }
        if (f.binding) {
            // The cast relies on OnBinding having put a component type into the spec; with a type,
            // Resolve returns a component and not an object.
            f.binding->target = Ref<Component>(static_cast<Component*>(target));
            f.slot.ops->install(f.slot.field, f.binding);
        } else if (!f.slot.ops->setRef(f.slot.field, target)) {
            Error(f.path, "the reference has the wrong type once built");
        }
    }
    // Also lets go of the components that the fixups were keeping alive.
    fixups_.clear();
    if (staging_) {
        DestroyNow(staging_);
        staging_.Reset();
    }
}

// Undoes a build at any stage and can be called again, as the lists are empty by then. errors_ is
// kept so that the caller can still read what went wrong.
void ContentBuilder::Abort() {
    if (done_) return;
    failed_ = true;
    fixups_.clear();
    if (staging_) {
        DestroyNow(staging_);
        staging_.Reset();
    }
    for (PObject& o : objects_) {
        // Only top-level objects are destroyed directly, since the others go down with their
        // parent. The references to them are dropped all the same.
        if (o.parent < 0 && o.built) DestroyNow(o.built);
        o.built.Reset();
    }
    // Destroying the objects does not reach components that were never attached, so the collected
    // instances are gone through here. Their references are released before the list is cleared,
    // because components that hold each other would otherwise stay alive.
    for (PObject& o : objects_) {
        for (PComponent& c : o.components) {
            if (c.instance) ReleaseContentReferences(*c.instance);
        }
        for (POverride& ov : o.overrides) {
            for (PComponent& c : ov.components) {
                if (c.instance) ReleaseContentReferences(*c.instance);
            }
        }
    }
    objects_.clear();
}

// For a template this is its single root, which CollectObject stores at index 0. It is empty
// before the first object is built and after Abort.
Ref<SceneObject> ContentBuilder::Root() const { return objects_.empty() ? Ref<SceneObject>() : objects_[0].built; }

// Gives the child-index path from the root for each built object, in the form that Walk follows.
// The climb from object to root collects indices in reverse: the first child of the root's second
// child yields 0, then 1, and is turned round to {1, 0}. The root itself gets an empty path.
std::map<std::string, std::vector<std::size_t>, std::less<>> ContentBuilder::IdPaths() const {
    std::map<std::string, std::vector<std::size_t>, std::less<>> paths;
    const Ref<SceneObject> root = Root();
    for (const PObject& o : objects_) {
        if (o.built.IsNull()) continue;
        std::vector<std::size_t> path;
        for (Ref<SceneObject> at = o.built; at && at != root; at = at->GetTransform().Parent()) {
            path.push_back(at->GetTransform().SiblingIndex());
        }
        std::reverse(path.begin(), path.end());
        paths[o.id] = path;
        if (o.tpl) {
            for (const auto& [inner, innerPath] : o.tpl->idPaths) {
                if (innerPath.empty()) continue;
                std::vector<std::size_t> full = path;
                full.insert(full.end(), innerPath.begin(), innerPath.end());
                // Inner objects get the instance's path followed by their own: an instance "a" at
                // {1} with inner "b" at {0, 2} gives "a:b" at {1, 0, 2}. An inner id that is
                // already joined, such as "b:c", becomes "a:b:c", so nesting can go deeper. The
                // template's root is skipped above, as "a" already names it.
                paths[o.id + ":" + inner] = full;
            }
        }
    }
    return paths;
}

}  // namespace engine::detail
