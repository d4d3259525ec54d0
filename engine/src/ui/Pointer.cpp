/*
 * Turns screen positions into pointer events on scene objects, and describes the visible UI as
 * text. A press, move or release goes to the immediate-mode windows first; if they do not take it,
 * the scenes are walked once to collect hit candidates, the topmost one is chosen, and its id goes
 * to the PointerRouter. The router works with ids alone and calls back to find the handling object
 * and deliver the event, so each object it may name must be remembered in the client's
 * PointerState. DumpUI walks the same scenes separately.
 */
#include <engine/ui/Pointer.h>

#include <base/Log.h>

#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/platform/Display.h>
#include <engine/content/Scene.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/HitTest.h>
#include <engine/ui/Immediate.h>
#include <engine/ui/PointerRouter.h>
#include <engine/ui/UiDump.h>

#include <glm/vec3.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace ui {
namespace {

constexpr std::string_view kContext = "ui.pointer";

std::uint64_t IdOf(const engine::SceneObject& o) { return static_cast<std::uint64_t>(o.Id()); }

// The pointer state of one client, kept with the client.
struct PointerState {
    // Leads from the ids the router uses back to objects.
    std::unordered_map<std::uint64_t, engine::Ref<engine::SceneObject>> objects;
    std::unique_ptr<PointerRouter> router;
    // Ids of the pointers now held, without duplicates; gives the touch count and tells what to
    // cancel when input goes off.
    std::vector<int> down;
    bool inputEnabled = true;
    bool cursorVisible = true;
    Pointer::CursorLock cursorLock = Pointer::CursorLock::None;

    void Remember(const engine::Ref<engine::SceneObject>& o) {
        // Past 512 entries, those whose object is gone are dropped. Live ones stay, so the map may
        // still grow beyond that.
        if (objects.size() > 512) std::erase_if(objects, [](const auto& e) { return !e.second; });
        objects[IdOf(*o)] = o;
    }
    // An unknown id gives an empty reference. Id 0 stands for "no object" throughout.
    engine::Ref<engine::SceneObject> Find(std::uint64_t id) const {
        auto it = objects.find(id);
        return it == objects.end() ? engine::Ref<engine::SceneObject>() : it->second;
    }
};

// Disabled components do not count, so an event passes a switched-off control and goes on to its
// parents.
bool Handles(const engine::SceneObject& o, PointerEvent e) {
    for (const engine::Ref<engine::Component>& c : o.Components()) {
        if (!c || !c->IsActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<PointerHandler*>(c.Get()); h && h->HandlesPointer(e)) return true;
    }
    return false;
}

PointerState& State();

PointerRouter& Router() {
    PointerState& state = State();
    if (!state.router) {
        state.router = std::make_unique<PointerRouter>(
            [](std::uint64_t hit, PointerEvent e) -> std::uint64_t {
                PointerState& s = State();
                for (engine::Ref<engine::SceneObject> at = s.Find(hit); at; at = at->GetTransform().Parent()) {
                    if (Handles(*at, e)) {
                        // The handler may be a parent that was never hit itself; without this the
                        // delivery callback could not find it by id.
                        s.Remember(at);
                        return IdOf(*at);
                    }
                }
                return 0;
            },
            [](std::uint64_t target, PointerEvent e, const PointerData& data) {
                engine::Ref<engine::SceneObject> object = State().Find(target);
                if (!object) return;
                // A copy, as a handler may add or remove components while the loop runs. The
                // enabled test is made just before each call, so a handler can also switch off one
                // that comes after it.
                const std::vector<engine::Ref<engine::Component>> components = object->Components();
                for (const engine::Ref<engine::Component>& c : components) {
                    if (!c || !c->IsActiveAndEnabled()) continue;
                    if (auto* h = dynamic_cast<PointerHandler*>(c.Get()); h && h->HandlesPointer(e)) h->OnPointer(e, data);
                }
            });
    }
    return *state.router;
}

PointerState& State() {
    if (engine::Client* client = engine::Client::Current()) return client->Extension<PointerState>();
    thread_local PointerState fallback;  // no client: tests of plain widgets
    return fallback;
}

// The two lists run in parallel: the index HitTopmost returns for hits also picks the object.
struct Candidates {
    std::vector<HitCandidate> hits;
    std::vector<engine::Ref<engine::SceneObject>> objects;
};

// What the objects above pass down while the tree is walked once, top-down.
struct Context {
    bool inCanvas = false;
    bool hasHitTester = false;
    int sortingLayer = 0;
    int sortingOrder = 0;
    GroupEffect groups;
    std::optional<Box> clip;
    Box box;              // the parent's world rectangle
    glm::vec2 unit{1.0f};  // screen pixels per local unit of the parent
};

// Numbers active objects depth first, a parent before its children and earlier siblings before
// later ones. The counter is shared by the whole walk, unlike the context.
void CollectFrom(const engine::Ref<engine::SceneObject>& o, Context context, int& order, Candidates& out) {
    if (!o || !o->IsActiveInHierarchy()) return;
    Canvas* canvas = nullptr;
    HitTester* tester = nullptr;
    Rect* rect = nullptr;
    Group* group = nullptr;
    Mask* mask = nullptr;
    Graphic* graphic = nullptr;
    for (const engine::Ref<engine::Component>& c : o->Components()) {
        if (!c || !c->IsEnabled()) continue;
        engine::Component* p = c.Get();
        // The layout types are final, so their exact type is enough; this walk runs per press.
        const std::type_info& type = typeid(*p);
        // The first enabled component of each kind wins; later ones of the same kind are ignored.
        if (type == typeid(Rect)) rect = rect ? rect : static_cast<Rect*>(p);
        else if (type == typeid(Canvas)) canvas = canvas ? canvas : static_cast<Canvas*>(p);
        else if (type == typeid(HitTester)) tester = tester ? tester : static_cast<HitTester*>(p);
        else if (type == typeid(Group)) group = group ? group : static_cast<Group*>(p);
        else if (type == typeid(Mask)) mask = mask ? mask : static_cast<Mask*>(p);
        else if (!graphic) graphic = dynamic_cast<Graphic*>(p);
    }
    const int drawOrder = order++;
    if (canvas) {
        if (!context.inCanvas) {
            // A root canvas covers the screen at its scale factor.
            const float scale = canvas->scaleFactor;
            context.box = {0.0f, 0.0f, static_cast<float>(engine::Display::Width()),
                           static_cast<float>(engine::Display::Height())};
            // On a screen 1920 wide with scale 2, children see a parent 960 local units wide.
            context.unit = glm::vec2{scale};
            context.sortingLayer = SortingLayers::Value(canvas->SortingLayerName());
            context.sortingOrder = canvas->SortingOrder();
            rect = nullptr;  // the root canvas's own rectangle is the screen
        } else if (canvas->OverrideSorting()) {
            context.sortingLayer = SortingLayers::Value(canvas->SortingLayerName());
            context.sortingOrder = canvas->SortingOrder();
        }
        context.inCanvas = true;
        // Not inherited: a nested canvas without its own HitTester marks its graphics as having
        // none, even if the outer canvas has one.
        context.hasHitTester = tester != nullptr;
    }
    if (group) {
        const GroupSettings own = group->settings;
        // The reset comes first, so the group's own settings still apply on top of the defaults.
        if (own.ignoreParentGroups) context.groups = {};
        // Alpha multiplies down the tree, 0.5 inside 0.5 giving 0.25, while the two flags can only
        // be switched off further down, not back on.
        context.groups.alpha *= own.alpha;
        context.groups.interactable = context.groups.interactable && own.interactable;
        context.groups.blocksHits = context.groups.blocksHits && own.blocksHits;
    }
    if (context.inCanvas && rect) {
        // As WorldRect does for one step of the chain.
        const RectSpec& spec = rect->Spec();
        // For a parent box 1000 pixels wide from x 0 with unit 2, the local width is 500. If the
        // pivot lands at 250 locally, that is pixel 500; a child 100 units wide at scale 1 covers
        // 200 pixels, and with pivot 0.5 starts at 400. An object without a Rect hands the box on
        // unchanged.
        const glm::vec2 parentLocal = context.box.Size() / context.unit;
        const glm::vec2 pivotWorld = context.box.Min() + spec.PivotInParent(parentLocal) * context.unit;
        const glm::vec2 childUnit = context.unit * glm::vec2{o->GetTransform().LocalScale()};
        const glm::vec2 size = spec.Size(parentLocal) * childUnit;
        const glm::vec2 min = pivotWorld - size * spec.pivot;
        context.box = {min.x, min.y, size.x, size.y};
        context.unit = childUnit;
    }
    // The canvas test lets a graphic on a root canvas through, whose own rect was cleared above;
    // its area is the screen.
    if (context.inCanvas && graphic && (rect || canvas)) {
        HitCandidate c;
        c.id = IdOf(*o);
        c.worldRect = context.box;
        c.sortingLayer = context.sortingLayer;
        c.sortingOrder = context.sortingOrder;
        c.drawOrder = drawOrder;
        c.hitTarget = graphic->IsHitTarget();
        c.blocksHits = context.groups.blocksHits;
        c.canvasHasHitTester = context.hasHitTester;
        c.clip = context.clip;
        out.hits.push_back(c);
        out.objects.push_back(o);
    }
    // Set after the candidate was added, so a mask clips its descendants but not its own graphic.
    // Nested masks leave only their common area.
    if (context.inCanvas && mask && rect) context.clip = context.clip ? Intersect(*context.clip, context.box) : context.box;
    const engine::Transform& t = o->GetTransform();
    for (std::size_t i = 0; i < t.ChildCount(); ++i) CollectFrom(t.Child(i), context, order, out);
}

// Every graphic that might take a hit, walking the loaded scenes once (active scene first).
Candidates Collect() {
    Candidates out;
    engine::Client* client = engine::Client::Current();
    if (!client) return out;
    // One counter for both scenes, so objects of the persistent scene number after those of the
    // active one.
    int order = 0;
    for (const engine::Ref<engine::Scene>& scene : {client->ActiveScene(), client->PersistentScene()}) {
        if (!scene) continue;
        const std::vector<engine::Ref<engine::SceneObject>> roots = scene->Roots();
        for (const auto& root : roots) CollectFrom(root, Context{}, order, out);
    }
    return out;
}

// Unscaled, so the time between press and release does not depend on the speed of game time.
float Now() { return static_cast<float>(engine::Clock::Current().UnscaledTime()); }

engine::Ref<engine::SceneObject> HitAndRemember(glm::vec2 screen) {
    const Candidates c = Collect();
    const auto top = HitTopmost(c.hits, screen);
    if (!top) return {};
    State().Remember(c.objects[*top]);
    return c.objects[*top];
}

std::uint64_t IdOrZero(const engine::Ref<engine::SceneObject>& o) { return o ? IdOf(*o) : 0; }

}  // namespace

engine::Ref<engine::SceneObject> Pointer::HitAt(glm::vec2 screen) { return HitAndRemember(screen); }

void Pointer::SetInputEnabled(bool on) {
    PointerState& state = State();
    if (state.inputEnabled == on) return;
    // Held pointers are cancelled, as their releases will be ignored once input is off. The list
    // is copied because Cancel removes entries from it.
    if (!on) {
        const std::vector<int> down = state.down;
        for (int id : down) Cancel(id);
    }
    state.inputEnabled = on;
}

bool Pointer::InputEnabled() { return State().inputEnabled; }
bool Pointer::CursorVisible() { return State().cursorVisible; }
void Pointer::SetCursorVisible(bool visible) { State().cursorVisible = visible; }
Pointer::CursorLock Pointer::GetCursorLock() { return State().cursorLock; }
void Pointer::SetCursorLock(CursorLock lock) { State().cursorLock = lock; }

// Returns the topmost object hit, which need not be the one handling the press. The result is
// empty when input is off, nothing is hit or an immediate-mode window takes the press.
engine::Ref<engine::SceneObject> Pointer::Press(glm::vec2 screen, int pointerId) {
    if (!State().inputEnabled) return {};
    auto& down = State().down;
    // Noted before the windows are asked, so a press they take counts as a touch too, and a
    // repeated press counts once.
    if (std::find(down.begin(), down.end(), pointerId) == down.end()) down.push_back(pointerId);
    // Immediate-mode windows draw above every canvas.
    if (Immediate::Press(screen, pointerId)) return {};
    engine::Ref<engine::SceneObject> hit = HitAndRemember(screen);
    Router().Press(pointerId, screen, IdOrZero(hit), Now());
    return hit;
}

void Pointer::Move(glm::vec2 screen, int pointerId) {
    if (!State().inputEnabled) return;
    if (Immediate::Move(screen, pointerId)) return;
    // The hit test is repeated on each move, so the router learns what lies under the pointer now,
    // not just what was pressed.
    engine::Ref<engine::SceneObject> hit = HitAndRemember(screen);
    Router().Move(pointerId, screen, IdOrZero(hit));
}

void Pointer::Release(glm::vec2 screen, int pointerId) {
    if (!State().inputEnabled) return;
    // Removed before the windows are asked, matching Press; otherwise a release they take would
    // leave the pointer counted as held.
    std::erase(State().down, pointerId);
    if (Immediate::Release(screen, pointerId)) return;
    engine::Ref<engine::SceneObject> hit = HitAndRemember(screen);
    Router().Release(pointerId, screen, IdOrZero(hit), Now());
}

// Works with input off too. Both sides are told, since either may be holding the pointer.
void Pointer::Cancel(int pointerId) {
    Immediate::Cancel(pointerId);
    Router().Cancel(pointerId);
    std::erase(State().down, pointerId);
}

// Gives the object found by the press; the release makes its own hit test and may land elsewhere
// if the press changed the UI.
engine::Ref<engine::SceneObject> Pointer::Click(glm::vec2 screen, int pointerId) {
    engine::Ref<engine::SceneObject> hit = Press(screen, pointerId);
    Release(screen, pointerId);
    return hit;
}

// Clicks as a user would, at the centre of the target's rectangle, so whatever lies on top
// receives the click even when the result is false. Paths that name no scene object are looked up
// among the immediate-mode windows.
bool Pointer::Click(std::string_view path) {
    if (!State().inputEnabled) {
        base::Log::Warning(kContext, "Click: UI input is off; '" + std::string(path) + "' was not pressed");
        return false;
    }
    engine::Ref<engine::SceneObject> target = FindByPath(path);
    if (!target) {
        if (const std::optional<glm::vec2> at = Immediate::Locate(path)) {
            Click(*at);
            return true;
        }
        base::Log::Warning(kContext, "Click: no active object at '" + std::string(path) + "'");
        return false;
    }
    engine::Ref<Rect> rect = target->Get<Rect>();
    if (!rect) {
        base::Log::Warning(kContext, "Click: '" + std::string(path) + "' has no UI rectangle");
        return false;
    }
    const glm::vec2 centre = rect->WorldBox().Center();
    engine::Ref<engine::SceneObject> hit = Click(centre);
    // A hit on a descendant counts as well, such as the label inside a button.
    for (engine::Ref<engine::SceneObject> at = hit; at; at = at->GetTransform().Parent()) {
        if (at.Get() == target.Get()) return true;
    }
    base::Log::Warning(kContext, "Click: '" + std::string(path) + "' is covered by '" +
                                     (hit ? hit->Name() : std::string("nothing")) + "'");
    return false;
}

void Pointer::Drag(glm::vec2 from, glm::vec2 to, int steps, int pointerId) {
    // At least one move is made, and the last one lands on the end point before the release: 4
    // steps stop at 0.25, 0.5, 0.75 and 1 of the way.
    steps = std::max(steps, 1);
    Press(from, pointerId);
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        Move(from + (to - from) * t, pointerId);
    }
    Release(to, pointerId);
}

int Pointer::TouchCount() { return static_cast<int>(State().down.size()); }

engine::Ref<engine::SceneObject> Pointer::Selected() { return State().Find(Router().Selected()); }

void Pointer::Select(const engine::Ref<engine::SceneObject>& object) {
    // Selected looks the id up among the remembered objects, so an object selected from code has
    // to be entered here. Null selects id 0, meaning nothing.
    if (object) State().Remember(object);
    Router().Select(IdOrZero(object));
}

// The part before the first slash names a root and the rest is searched below it. The active scene
// comes first, and if one root has no active match, further roots of the same name are tried.
engine::Ref<engine::SceneObject> Pointer::FindByPath(std::string_view path) {
    const std::size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    engine::Client* client = engine::Client::Current();
    if (!client) return {};
    for (const engine::Ref<engine::Scene>& scene : {client->ActiveScene(), client->PersistentScene()}) {
        if (!scene) continue;
        for (const engine::Ref<engine::SceneObject>& root : scene->Roots()) {
            if (!root || !root->IsActiveInHierarchy() || root->Name() != rootName) continue;
            if (slash == std::string_view::npos) return root;
            engine::Ref<engine::SceneObject> found = root->GetTransform().FindChild(path.substr(slash + 1));
            if (found && found->IsActiveInHierarchy()) return found;
        }
    }
    return {};
}

// ---- DumpUI -----------------------------------------------------------------------------

namespace {

std::string Number(float v) {
    char buffer[32];
    // Six significant digits without trailing zeros: 0.5 stays "0.5" and 2 becomes "2".
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

// Adds a node for each object of a known kind. Other objects leave no trace, and their children
// move up to the nearest node above, so the dump shows controls rather than the full hierarchy.
void Build(const engine::Ref<engine::SceneObject>& o, std::vector<DumpNode>& into) {
    if (!o || !o->IsActiveInHierarchy()) return;
    if (auto g = o->Get<Group>(); g && g->IsEnabled() && g->Alpha() <= 0.0f) return;  // nobody sees it
    DumpNode node;
    std::vector<std::string> states;
    const auto disabled = [&](const Selectable& s) {
        if (!s.IsInteractable()) node.states.push_back("disabled");
    };
    const auto canvas = o->Get<Canvas>();
    const bool rootCanvas = canvas && canvas->IsEnabled() && canvas->IsRootCanvas();
    const bool liftedCanvas = canvas && canvas->IsEnabled() && !rootCanvas && canvas->OverrideSorting();
    if (rootCanvas) {
        node.kind = "Canvas";
        node.states.push_back("order " + std::to_string(canvas->EffectiveSortingOrder()));
    } else if (auto button = o->Get<Button>(); button && button->IsEnabled()) {
        node.kind = "Button";
        disabled(*button);
    } else if (auto toggle = o->Get<Toggle>(); toggle && toggle->IsEnabled()) {
        node.kind = "Toggle";
        node.states.push_back(toggle->IsOn() ? "on" : "off");
        disabled(*toggle);
    } else if (auto slider = o->Get<Slider>(); slider && slider->IsEnabled()) {
        node.kind = "Slider";
        node.states.push_back("value " + Number(slider->Value()));
        disabled(*slider);
    } else if (auto field = o->Get<TextField>(); field && field->IsEnabled()) {
        node.kind = "TextField";
        node.text = field->model.DisplayText();
        if (field->model.IsFocused()) node.states.push_back("focused");
        disabled(*field);
    } else if (auto label = o->Get<Label>(); label && label->IsEnabled() && label->GetColor().a > 0.0f) {
        node.kind = "Label";
        node.text = label->ReadableText();
    }
    if (liftedCanvas) {
        // A canvas lifted above the others says so on whatever it is.
        if (node.kind.empty()) node.kind = "Canvas";
        // Put in front, before states such as "disabled" that the control itself added.
        node.states.insert(node.states.begin(), "order " + std::to_string(canvas->EffectiveSortingOrder()));
    }
    // Chosen once the kind is final, because it decides whose list the children join.
    std::vector<DumpNode>& children = node.kind.empty() ? into : node.children;
    const std::vector<engine::Ref<engine::SceneObject>> kids = o->GetTransform().Children();
    for (const auto& child : kids) Build(child, children);
    if (node.kind.empty()) return;
    node.name = o->Name();
    // An empty label tells the reader nothing, but one with children stays, since they would
    // vanish with it.
    if (node.kind == "Label" && node.text.empty() && node.children.empty()) return;
    into.push_back(std::move(node));
}

// Reads the number back from the "order " state that Build wrote, skipping its six characters:
// "order -3" gives -3. A node without such a state counts as 0.
int OrderOf(const DumpNode& n) {
    for (const std::string& s : n.states) {
        if (s.rfind("order ", 0) == 0) {
            int v = 0;
            std::from_chars(s.data() + 6, s.data() + s.size(), v);
            return v;
        }
    }
    return 0;
}

}  // namespace

std::string DumpUI() {
    std::vector<DumpNode> roots;
    engine::Client* client = engine::Client::Current();
    if (!client) return {};
    for (const engine::Ref<engine::Scene>& scene : {client->ActiveScene(), client->PersistentScene()}) {
        if (!scene) continue;
        for (const engine::Ref<engine::SceneObject>& root : scene->Roots()) Build(root, roots);
    }
    // Only what lies on a canvas is seen; lifted canvases nested in others come out in place.
    std::erase_if(roots, [](const DumpNode& n) { return n.kind != "Canvas"; });
    // Lowest order first, so canvases drawn later come later in the text. The stable sort keeps
    // canvases of equal order as the walk found them.
    std::stable_sort(roots.begin(), roots.end(), [](const DumpNode& a, const DumpNode& b) { return OrderOf(a) < OrderOf(b); });
    // Immediate-mode windows draw over every canvas.
    for (DumpNode& window : Immediate::Dump()) roots.push_back(std::move(window));
    return FormatDump(roots);
}

}  // namespace ui
