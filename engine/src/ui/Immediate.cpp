/*
 * Runs an immediate-mode interface in which drawers declare their windows and controls anew on
 * each pass. A pass records the rectangles and contents, and pointer and text calls made
 * afterwards are tested against that record. They leave pending answers in the client's state,
 * such as a click, a slider value, typed text or a window movement, and the matching control call
 * collects its answer in the next pass. A control is matched by window id, position in the window
 * and kind, so drawers should declare controls in a steady order.
 */
#include <engine/ui/Immediate.h>

#include "core/ClientState.h"

#include <base/Log.h>

#include <engine/core/Client.h>
#include <engine/core/Component.h>
#include <engine/platform/Display.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

namespace ui {
namespace {

constexpr std::string_view kContext = "ui.immediate";

enum class Kind { Label, Button, Toggle, Slider, Field, Space };

// What value means depends on the kind: the current value of a slider, or the pixels taken by a
// space.
struct Control {
    Kind kind = Kind::Label;
    std::string text;
    GuiRect rect;
    bool on = false;
    float value = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
};

Control Make(Kind kind, std::string_view text = {}) {
    Control c;
    c.kind = kind;
    c.text = std::string(text);
    return c;
}

struct WindowRecord {
    int id = 0;
    std::string owner;
    std::string title;
    GuiRect rect;
    std::vector<Control> controls;
};

// A control from one pass to the next: its window, its place in it and its kind.
struct Key {
    int window = 0;
    // Index in the window's control list, with labels and spaces counted. A control inserted
    // earlier shifts the later ones, and an answer pending for them may then find no match.
    std::size_t ordinal = 0;
    Kind kind = Kind::Label;
    friend bool operator==(const Key&, const Key&) = default;
};

// Rectangle and range are copied at the press, so a slider drag keeps using them while later
// passes replace the record.
struct Held {
    Key key;
    GuiRect rect;
    float min = 0.0f;
    float max = 1.0f;
};

// The last point is in window space and moves along with the pointer, so each step adds just the
// new distance.
struct Drag {
    int window = 0;
    glm::vec2 last{0.0f};
};

// Drawers alive on this thread: the pass walks the active components only when there are any.
thread_local int liveDrawers = 0;

struct ImmediateState {
    std::vector<WindowRecord> last;  // what the last pass drew, bottom first
    std::map<int, Held> held;         // pointer id -> the control it pressed
    std::map<int, Drag> drags;        // pointer id -> the window it drags
    std::map<int, glm::vec2> moves;   // window id -> movement not yet answered
    std::optional<Key> clicked;
    std::optional<std::pair<Key, float>> slid;
    std::optional<Key> focused;
    std::optional<std::string> typed;  // the focused field's text with what was typed
    bool installed = false;
    bool warnedOutside = false;
};

ImmediateState& State() {
    engine::Client* client = engine::Client::Current();
    if (!client) {
        thread_local ImmediateState none;  // no client: nothing is ever drawn
        return none;
    }
    ImmediateState& state = client->Extension<ImmediateState>();
    if (!state.installed) {
        state.installed = true;
        client->AddSystem(engine::FramePhase::EndOfFrame, "immediate UI", [] {
            // With no drawers left, a pass still runs while old windows are recorded; it replaces
            // them with an empty list and the passes then stop.
            if (liveDrawers > 0 || !State().last.empty()) Immediate::RunPass();
        });
    }
    return state;
}

// Screen pixels from the bottom left to window space (from the top left, y down) and back.
glm::vec2 ToGui(glm::vec2 screen) { return {screen.x, static_cast<float>(engine::Display::Height()) - screen.y}; }
glm::vec2 ToScreen(glm::vec2 gui) { return {gui.x, static_cast<float>(engine::Display::Height()) - gui.y}; }
glm::vec2 Centre(const GuiRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

bool Interactive(Kind k) { return k == Kind::Button || k == Kind::Toggle || k == Kind::Slider || k == Kind::Field; }

float SliderValue(const Held& h, float guiX) {
    // For a slider at x 100 and 200 wide, a pointer at 150 gives 0.25, which is 2 in a range of 0
    // to 8. Positions beyond the ends are clamped, and a slider without width yields its minimum.
    const float t = h.rect.width > 0.0f ? std::clamp((guiX - h.rect.x) / h.rect.width, 0.0f, 1.0f) : 0.0f;
    return h.min + (h.max - h.min) * t;
}

std::string Number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

}  // namespace

// State of one pass. Windows collect here and replace the previous record when the pass ends, so
// input is tested against a finished pass.
struct Immediate::Pass {
    ImmediateState& state;
    std::vector<WindowRecord> windows;
    std::string owner;
    bool inWindow = false;
    float cursor = 0.0f;  // top of the next line in the current window
    bool inRow = false;
    std::vector<std::size_t> row;

    WindowRecord& Current() { return windows.back(); }

    // Adds a control to the current window; its place is set now or when its row ends.
    std::optional<Key> Add(Control control) {
        if (!inWindow) {
            if (!state.warnedOutside) {
                // Kept in the client's state, not in the pass, so the warning is logged once
                // instead of on each frame.
                state.warnedOutside = true;
                base::Log::Warning(kContext, "a control outside any window is not drawn: \"" + control.text + "\"");
            }
            return std::nullopt;
        }
        WindowRecord& w = Current();
        // Outside a row a space is vertical, so its value serves as height; within a row EndRow
        // uses it as width.
        const float height = control.kind == Kind::Space ? control.value : kLineHeight;
        if (inRow) {
            // The width depends on how many controls share the row, so the rectangle stays empty
            // until EndRow.
            row.push_back(w.controls.size());
        } else {
            control.rect = {w.rect.x + kPadding, cursor, std::max(w.rect.width - 2 * kPadding, 0.0f), height};
            cursor += height + kSpacing;
        }
        w.controls.push_back(std::move(control));
        return Key{w.id, w.controls.size() - 1, w.controls.back().kind};
    }

    // Spaces keep their width and the other controls split the rest evenly. With 300 inside, a
    // space of 50 and gaps totalling 10, two buttons get 120 each.
    void EndRow() {
        WindowRecord& w = Current();
        float fixed = 0.0f;
        std::size_t shared = 0;
        for (std::size_t i : row) {
            if (w.controls[i].kind == Kind::Space) fixed += w.controls[i].value;
            else ++shared;
        }
        const float inner = std::max(w.rect.width - 2 * kPadding, 0.0f);
        // The size is unsigned, so subtracting 1 from an empty row would wrap around.
        const float gaps = row.empty() ? 0.0f : kSpacing * static_cast<float>(row.size() - 1);
        const float each = shared > 0 ? std::max(inner - fixed - gaps, 0.0f) / static_cast<float>(shared) : 0.0f;
        float x = w.rect.x + kPadding;
        for (std::size_t i : row) {
            Control& c = w.controls[i];
            const float width = c.kind == Kind::Space ? c.value : each;
            c.rect = {x, cursor, width, kLineHeight};
            x += width + kSpacing;
        }
        // A row without controls takes up no height.
        if (!row.empty()) cursor += kLineHeight + kSpacing;
        row.clear();
        inRow = false;
    }
};

// A drawer made on a client's thread installs that client's interface pass.
ImmediateDrawer::ImmediateDrawer() {
    ++liveDrawers;
    (void)State();
}
ImmediateDrawer::ImmediateDrawer(const ImmediateDrawer&) {
    // Copies are counted too, because the destructor of each copy lowers the count.
    ++liveDrawers;
    (void)State();
}
ImmediateDrawer::~ImmediateDrawer() { --liveDrawers; }

// Returns the rectangle with any drag applied. The movement is erased once used, so the caller has
// to keep the result and pass it in next time, or the window springs back.
GuiRect Immediate::Window(int id, GuiRect rect, std::string_view title, const std::function<void()>& content) {
    if (pass_.inWindow) {
        base::Log::Warning(kContext, "a window inside another window is not drawn: \"" + std::string(title) + "\"");
        return rect;
    }
    ImmediateState& state = pass_.state;
    if (auto it = state.moves.find(id); it != state.moves.end()) {
        rect.x += it->second.x;
        rect.y += it->second.y;
        state.moves.erase(it);
    }
    pass_.windows.push_back(WindowRecord{id, pass_.owner, std::string(title), rect, {}});
    pass_.inWindow = true;
    pass_.cursor = rect.y + kTitleHeight + kPadding;
    // A standard exception from the content ends this window only; controls added before it stay
    // recorded, and the code below still closes the row and the window.
    try {
        if (content) content();
    } catch (const std::exception& e) {
        base::Log::Exception(kContext, "window \"" + std::string(title) + "\" failed: " + e.what());
    }
    // A row left open is finished here, or its controls would keep empty rectangles.
    if (pass_.inRow) pass_.EndRow();
    pass_.inWindow = false;
    return rect;
}

void Immediate::Label(std::string_view text) { pass_.Add(Make(Kind::Label, text)); }

bool Immediate::Button(std::string_view text) {
    const std::optional<Key> key = pass_.Add(Make(Kind::Button, text));
    if (!key || pass_.state.clicked != key) return false;
    // Cleared on the first match, so one click is answered by one call.
    pass_.state.clicked.reset();
    return true;
}

bool Immediate::Toggle(bool on, std::string_view text) {
    Control control = Make(Kind::Toggle, text);
    const std::optional<Key> key = pass_.Add(control);
    if (key && pass_.state.clicked == key) {
        pass_.state.clicked.reset();
        on = !on;
    }
    // The recorded copy is updated afterwards, because the key needed to look up the click exists
    // only once the control has been added.
    if (key) pass_.Current().controls[key->ordinal].on = on;
    return on;
}

float Immediate::HorizontalSlider(float value, float min, float max) {
    Control control = Make(Kind::Slider);
    control.min = min;
    control.max = max;
    const std::optional<Key> key = pass_.Add(control);
    ImmediateState& state = pass_.state;
    if (key && state.slid && state.slid->first == *key) {
        value = state.slid->second;
        state.slid.reset();
    }
    // The bounds are ordered first since std::clamp needs low before high; a slider running from
    // 10 down to 0 therefore works.
    value = std::clamp(value, std::min(min, max), std::max(min, max));
    if (key) pass_.Current().controls[key->ordinal].value = value;
    return value;
}

std::string Immediate::TextField(std::string_view text) {
    const std::optional<Key> key = pass_.Add(Make(Kind::Field, text));
    ImmediateState& state = pass_.state;
    std::string result(text);
    if (key && state.focused == key && state.typed) {
        // The pending text is the whole new content, not just the added characters, so it replaces
        // what the caller passed in. The caller has to store the result.
        result = std::move(*state.typed);
        state.typed.reset();
        pass_.Current().controls[key->ordinal].text = result;
    }
    return result;
}

void Immediate::Space(float pixels) {
    Control control = Make(Kind::Space);
    control.value = std::max(pixels, 0.0f);
    pass_.Add(control);
}

void Immediate::BeginHorizontal() {
    if (pass_.inRow) pass_.EndRow();  // rows do not nest; the open one ends here
    // No row starts outside a window, because EndRow needs a current window to place the controls
    // in.
    pass_.inRow = pass_.inWindow;
}

void Immediate::EndHorizontal() {
    if (pass_.inRow) pass_.EndRow();
}

void Immediate::RunPass() {
    ImmediateState& state = State();
    engine::Client* client = engine::Client::Current();
    Pass pass{state, {}, {}, false, 0.0f, false, {}};
    if (client != nullptr && liveDrawers > 0) {
        engine::detail::ClientState& s = client->State();
        // Drawers may activate or destroy components; walk what was active when the pass began.
        std::vector<engine::Ref<engine::Component>> active;
        for (const auto& entry : s.active) {
            if (entry.live && dynamic_cast<ImmediateDrawer*>(entry.component.Get()) != nullptr) active.push_back(entry.component);
        }
        Immediate gui(pass);
        for (const engine::Ref<engine::Component>& c : active) {
            // Checked again because a drawer that ran earlier in this pass may have destroyed or
            // deactivated this one.
            if (!c || !c->IsActiveAndEnabled()) continue;
            pass.owner = std::string(c->Name());
            try {
                dynamic_cast<ImmediateDrawer&>(*c).OnImmediateUI(gui);
            } catch (const std::exception& e) {
                base::Log::Exception(kContext, "drawing \"" + pass.owner + "\" failed: " + e.what());
            }
            if (pass.inWindow) pass.inWindow = false;
        }
    }
    // What the pointer did is answered once; a control no longer drawn lets it go.
    state.clicked.reset();
    // A slider value not collected in this pass is kept as long as some pointer still holds a
    // control.
    if (state.held.empty()) state.slid.reset();
    state.moves.clear();
    state.last = std::move(pass.windows);
}

bool Immediate::Press(glm::vec2 screen, int pointerId) {
    ImmediateState& state = State();
    if (state.last.empty()) return false;  // no window: the screen is not even measured
    const glm::vec2 at = ToGui(screen);
    // Windows are stored bottom first, so the reverse walk lets the topmost one under the pointer
    // take the press. Windows below it get nothing, even when no control was hit.
    for (auto w = state.last.rbegin(); w != state.last.rend(); ++w) {
        if (!w->rect.Contains(at)) continue;
        for (std::size_t i = 0; i < w->controls.size(); ++i) {
            const Control& c = w->controls[i];
            if (!Interactive(c.kind) || !c.rect.Contains(at)) continue;
            const Held held{Key{w->id, i, c.kind}, c.rect, c.min, c.max};
            state.held[pointerId] = held;
            // The value jumps to the pressed position at once, without waiting for a movement.
            if (c.kind == Kind::Slider) state.slid = {held.key, SliderValue(held, at.x)};
            if (c.kind == Kind::Field) {
                // Pressing the focused field again keeps typed text that no pass has collected
                // yet.
                if (state.focused != held.key) state.typed.reset();
                state.focused = held.key;
            } else {
                state.focused.reset();
                state.typed.reset();
            }
            return true;
        }
        state.focused.reset();
        state.typed.reset();
        // A press on any part of the window without an interactive control starts a drag, not just
        // one on the title.
        state.drags[pointerId] = Drag{w->id, at};
        return true;
    }
    return false;
}

bool Immediate::Move(glm::vec2 screen, int pointerId) {
    ImmediateState& state = State();
    if (state.held.empty() && state.drags.empty()) return false;
    const glm::vec2 at = ToGui(screen);
    if (auto h = state.held.find(pointerId); h != state.held.end()) {
        if (h->second.key.kind == Kind::Slider) state.slid = {h->second.key, SliderValue(h->second, at.x)};
        // A pointer holding a control counts as taken wherever it moves, even if the control is no
        // slider.
        return true;
    }
    if (auto d = state.drags.find(pointerId); d != state.drags.end()) {
        // Steps add up until a pass applies them: (3, 0) followed by (4, 2) shifts the window by
        // (7, 2).
        state.moves[d->second.window] += at - d->second.last;
        d->second.last = at;
        return true;
    }
    return false;
}

bool Immediate::Release(glm::vec2 screen, int pointerId) {
    ImmediateState& state = State();
    // The final position is processed first, so a slider or window ends where the pointer lifted.
    // A pointer holding a control erases no drag and goes on below.
    if (Move(screen, pointerId) && state.drags.erase(pointerId) > 0) return true;
    auto h = state.held.find(pointerId);
    if (h == state.held.end()) return false;
    const Held held = h->second;
    state.held.erase(h);
    // A click needs the release to fall within the rectangle that was pressed, so sliding off
    // before letting go calls it off.
    if ((held.key.kind == Kind::Button || held.key.kind == Kind::Toggle) && held.rect.Contains(ToGui(screen))) {
        state.clicked = held.key;
    }
    return true;
}

// Drops the press without producing a click. Window movement gathered earlier is still applied by
// the next pass.
void Immediate::Cancel(int pointerId) {
    ImmediateState& state = State();
    state.held.erase(pointerId);
    state.drags.erase(pointerId);
}

bool Immediate::TypeText(std::string_view text) {
    ImmediateState& state = State();
    if (!state.focused) return false;
    for (const WindowRecord& w : state.last) {
        if (w.id != state.focused->window || state.focused->ordinal >= w.controls.size()) continue;
        // Starts from the text last drawn and then appends, so several calls before a pass build
        // on each other: "ab" followed by "c" and "d" gives "abcd".
        if (!state.typed) state.typed = w.controls[state.focused->ordinal].text;
        *state.typed += text;
        return true;
    }
    return false;
}

// Takes a window title alone, giving the middle of its title bar, or title and control text as in
// "Settings/Apply", giving that control's centre. Topmost windows are searched first, and one
// without the control passes the search on to the next with the same title. The result is in
// screen coordinates, as Press expects.
std::optional<glm::vec2> Immediate::Locate(std::string_view path) {
    const ImmediateState& state = State();
    const std::size_t slash = path.find('/');
    const std::string_view title = path.substr(0, slash);
    for (auto w = state.last.rbegin(); w != state.last.rend(); ++w) {
        if (w->title != title) continue;
        if (slash == std::string_view::npos) return ToScreen({w->rect.x + w->rect.width / 2, w->rect.y + kTitleHeight / 2});
        const std::string_view text = path.substr(slash + 1);
        for (const Control& c : w->controls) {
            if (Interactive(c.kind) || c.kind == Kind::Label) {
                if (c.text == text) return ToScreen(Centre(c.rect));
            }
        }
    }
    return std::nullopt;
}

// Describes the last finished pass as a tree, one node per window, bottom window first. Spaces and
// labels without text are left out.
std::vector<DumpNode> Immediate::Dump() {
    std::vector<DumpNode> out;
    for (const WindowRecord& w : State().last) {
        DumpNode window{"Window", w.owner, w.title, {"id " + std::to_string(w.id)}, {}};
        const std::optional<Key>& focused = State().focused;
        for (std::size_t i = 0; i < w.controls.size(); ++i) {
            const Control& c = w.controls[i];
            switch (c.kind) {
                case Kind::Label:
                    if (!c.text.empty()) window.children.push_back({"Label", "", c.text, {}, {}});
                    break;
                case Kind::Button: window.children.push_back({"Button", "", c.text, {}, {}}); break;
                case Kind::Toggle: window.children.push_back({"Toggle", "", c.text, {c.on ? "on" : "off"}, {}}); break;
                case Kind::Slider: window.children.push_back({"Slider", "", "", {"value " + Number(c.value)}, {}}); break;
                case Kind::Field: {
                    DumpNode field{"TextField", "", c.text, {}, {}};
                    // Uses the index in the full control list, since the children skip some
                    // controls and their positions would not match the key.
                    if (focused == Key{w.id, i, Kind::Field}) field.states.push_back("focused");
                    window.children.push_back(std::move(field));
                    break;
                }
                case Kind::Space: break;
            }
        }
        out.push_back(std::move(window));
    }
    return out;
}

std::size_t Immediate::WindowCount() { return State().last.size(); }

}  // namespace ui
