#include <engine/ui/Pointer.h>

#include <base/Log.h>

#include <engine/Client.h>
#include <engine/Clock.h>
#include <engine/Scene.h>
#include <engine/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/HitTest.h>
#include <engine/ui/PointerRouter.h>
#include <engine/ui/UiDump.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ui {
namespace {

constexpr std::string_view kContext = "ui.pointer";

std::uint64_t IdOf(const engine::SceneObject& o) { return static_cast<std::uint64_t>(o.Id()); }

// The pointer state of one client, kept with the client.
struct PointerState {
    std::unordered_map<std::uint64_t, engine::Ref<engine::SceneObject>> objects;
    std::unique_ptr<PointerRouter> router;
    std::vector<int> down;

    void Remember(const engine::Ref<engine::SceneObject>& o) {
        if (objects.size() > 512) std::erase_if(objects, [](const auto& e) { return !e.second; });
        objects[IdOf(*o)] = o;
    }
    engine::Ref<engine::SceneObject> Find(std::uint64_t id) const {
        auto it = objects.find(id);
        return it == objects.end() ? engine::Ref<engine::SceneObject>() : it->second;
    }
};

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
                        s.Remember(at);
                        return IdOf(*at);
                    }
                }
                return 0;
            },
            [](std::uint64_t target, PointerEvent e, const PointerData& data) {
                engine::Ref<engine::SceneObject> object = State().Find(target);
                if (!object) return;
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

struct Candidates {
    std::vector<HitCandidate> hits;
    std::vector<engine::Ref<engine::SceneObject>> objects;
};

Candidates Collect() {
    Candidates out;
    const std::vector<engine::Ref<engine::SceneObject>> all = engine::AllObjects(false);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const engine::Ref<engine::SceneObject>& o = all[i];
        if (!o) continue;
        engine::Ref<Graphic> graphic;
        for (const auto& g : o->GetAll<Graphic>()) {
            if (g && g->IsActiveAndEnabled()) {
                graphic = g;
                break;
            }
        }
        if (!graphic) continue;
        engine::Ref<Canvas> canvas;
        for (engine::Ref<engine::SceneObject> at = o; at && !canvas; at = at->GetTransform().Parent()) {
            if (auto c = at->Get<Canvas>(); c && c->IsEnabled()) canvas = c;
        }
        engine::Ref<Rect> rect = o->Get<Rect>();
        if (!canvas || !rect) continue;
        HitCandidate c;
        c.id = IdOf(*o);
        c.worldRect = rect->WorldBox();
        c.sortingLayer = canvas->EffectiveSortingLayer();
        c.sortingOrder = canvas->EffectiveSortingOrder();
        c.drawOrder = static_cast<int>(i);
        c.hitTarget = graphic->IsHitTarget();
        c.blocksHits = Group::EffectOn(*o).blocksHits;
        engine::Ref<HitTester> tester = canvas->Get<HitTester>();
        c.canvasHasHitTester = tester && tester->IsEnabled();
        for (engine::Ref<engine::SceneObject> at = o->GetTransform().Parent(); at; at = at->GetTransform().Parent()) {
            auto mask = at->Get<Mask>();
            auto maskRect = at->Get<Rect>();
            if (!mask || !mask->IsEnabled() || !maskRect) continue;
            c.clip = c.clip ? Intersect(*c.clip, maskRect->WorldBox()) : maskRect->WorldBox();
        }
        out.hits.push_back(c);
        out.objects.push_back(o);
    }
    return out;
}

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

engine::Ref<engine::SceneObject> Pointer::Press(glm::vec2 screen, int pointerId) {
    engine::Ref<engine::SceneObject> hit = HitAndRemember(screen);
    auto& down = State().down;
    if (std::find(down.begin(), down.end(), pointerId) == down.end()) down.push_back(pointerId);
    Router().Press(pointerId, screen, IdOrZero(hit), Now());
    return hit;
}

void Pointer::Move(glm::vec2 screen, int pointerId) {
    engine::Ref<engine::SceneObject> hit = HitAndRemember(screen);
    Router().Move(pointerId, screen, IdOrZero(hit));
}

void Pointer::Release(glm::vec2 screen, int pointerId) {
    engine::Ref<engine::SceneObject> hit = HitAndRemember(screen);
    Router().Release(pointerId, screen, IdOrZero(hit), Now());
    std::erase(State().down, pointerId);
}

void Pointer::Cancel(int pointerId) {
    Router().Cancel(pointerId);
    std::erase(State().down, pointerId);
}

engine::Ref<engine::SceneObject> Pointer::Click(glm::vec2 screen, int pointerId) {
    engine::Ref<engine::SceneObject> hit = Press(screen, pointerId);
    Release(screen, pointerId);
    return hit;
}

bool Pointer::Click(std::string_view path) {
    engine::Ref<engine::SceneObject> target = FindByPath(path);
    if (!target) {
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
    for (engine::Ref<engine::SceneObject> at = hit; at; at = at->GetTransform().Parent()) {
        if (at.Get() == target.Get()) return true;
    }
    base::Log::Warning(kContext, "Click: '" + std::string(path) + "' is covered by '" +
                                     (hit ? hit->Name() : std::string("nothing")) + "'");
    return false;
}

void Pointer::Drag(glm::vec2 from, glm::vec2 to, int steps, int pointerId) {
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
    if (object) State().Remember(object);
    Router().Select(IdOrZero(object));
}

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
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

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
        node.states.insert(node.states.begin(), "order " + std::to_string(canvas->EffectiveSortingOrder()));
    }
    std::vector<DumpNode>& children = node.kind.empty() ? into : node.children;
    const std::vector<engine::Ref<engine::SceneObject>> kids = o->GetTransform().Children();
    for (const auto& child : kids) Build(child, children);
    if (node.kind.empty()) return;
    node.name = o->Name();
    if (node.kind == "Label" && node.text.empty() && node.children.empty()) return;
    into.push_back(std::move(node));
}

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
    std::stable_sort(roots.begin(), roots.end(), [](const DumpNode& a, const DumpNode& b) { return OrderOf(a) < OrderOf(b); });
    return FormatDump(roots);
}

}  // namespace ui
