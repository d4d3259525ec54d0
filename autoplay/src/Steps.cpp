// The engine's step kinds: scenes, widgets, presses, typing, held inputs, log lines and waits.
#include <autoplay/Player.h>

#include <base/Log.h>
#include <engine/content/Scene.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/platform/InputSystem.h>
#include <engine/platform/Preferences.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/Pointer.h>

#include <algorithm>
#include <mutex>

namespace autoplay {

namespace {

// By the time a runner calls this, the Player has replaced "{unique}" and "{clipboard}" in the
// arguments.
std::string Text(const Step& step, std::string_view key) { return base::json::GetValueText(step.args, key); }

/// A step that is one condition checked every frame.
class Condition final : public StepRunner {
public:
    using Check = std::function<bool(const Step&, StepContext&)>;
    explicit Condition(Check check) : check_(std::move(check)) {}
    bool Update(const Step& step, StepContext& context) override { return check_(step, context); }

private:
    Check check_;
};

// Wraps a check as a factory, so each step gets a Condition of its own holding a copy of the
// check. The checks registered below capture nothing: what they know about time and log lines
// comes through the StepContext.
template <class F>
StepFactory ConditionStep(F check) {
    return [check](const Step&) { return std::make_unique<Condition>(check); };
}

/// The names from a root down to `object`, as `ui::Pointer` reads paths.
std::string PathOf(const engine::Ref<engine::SceneObject>& object) {
    // Climbs from the object to its root, putting each parent's name in front: a "Text" under
    // "Play" under "Menu" gives "Menu/Play/Text".
    std::string path;
    for (engine::Ref<engine::SceneObject> at = object; at;) {
        path = path.empty() ? std::string(at->Name()) : std::string(at->Name()) + "/" + path;
        at = at->GetTransform().Parent();
    }
    return path;
}

/// The active object a step names, by "path" or by a label's visible "text".
engine::Ref<engine::SceneObject> Widget(const Step& step, StepContext& context) {
    // "path" wins when a step gives both. `waitingFor` is set before the search, so a time-out can
    // say what was sought even though nothing was found.
    if (base::json::Has(step.args, "path")) {
        const std::string path = Text(step, "path");
        context.waitingFor = "the widget \"" + path + "\"";
        return ui::Pointer::FindByPath(path);
    }
    const std::string text = Text(step, "text");
    context.waitingFor = "a widget showing \"" + text + "\"";
    // A person reads past a control they cannot use (a closed popup's, a disabled one) to the
    // next one showing the same text; only when none can be used is the first one the answer.
    engine::Ref<engine::SceneObject> first;
    for (const auto& label : engine::FindObjectsOfType<ui::Label>()) {
        if (!label || !label->Owner()->IsActiveInHierarchy()) continue;
        // The whole text must match, in either form, unlike the substring searches of waitUI and
        // expectUI: "Play" does not find a label reading "Play now".
        if (label->ReadableText() != text && label->Text() != text) continue;
        // The control the text belongs to, when there is one.
        const auto control = label->Owner()->FindInParents<ui::Selectable>();
        // A label outside any control has nothing that could be disabled, so it is an answer at
        // once, even after a disabled control was seen.
        if (!control) return engine::Ref<engine::SceneObject>(label->Owner());
        if (control->IsInteractable()) return engine::Ref<engine::SceneObject>(control->Owner());
        // Remembered rather than returned, so that a usable control further on still wins.
        if (!first) first = engine::Ref<engine::SceneObject>(control->Owner());
    }
    // Null when no label matches; the callers then return false and search again on the next
    // frame.
    return first;
}

// Finds its widget afresh on every Update, so it copes with one that appears late or is replaced.
// A missing or disabled widget means waiting; a refused click ends the step as a failure.
class Press final : public StepRunner {
public:
    bool Update(const Step& step, StepContext& context) override {
        const engine::Ref<engine::SceneObject> widget = Widget(step, context);
        if (!widget) return false;
        // Widget() rewrites `waitingFor` on each Update, so the words added below do not pile up
        // from frame to frame.
        if (const auto control = widget->Get<ui::Selectable>(); control && !control->IsInteractable()) {
            // A disabled control may come alive (a popup opening); if it never does, the time-out
            // says it was there but disabled.
            context.waitingFor += " to be enabled (it is there but disabled)";
            return false;
        }
        // A refused click sets `failure`, which the Player handles before it looks at time-outs.
        // It therefore fails the script at once, even for an "optional" step.
        if (!ui::Pointer::Click(PathOf(widget))) {
            context.failure = context.waitingFor + " could not be pressed (covered or off screen)";
            return false;
        }
        return true;
    }
};

// Sets an axis, a button or both on its first Update and releases them once enough game time has
// passed. It has no fields: the context tells it which Update is the first and how long the step
// has run.
class Hold final : public StepRunner {
public:
    bool Update(const Step& step, StepContext& context) override {
        const std::string axis = Text(step, "axis");
        const std::string button = Text(step, "button");
        auto& input = engine::Input::Current();
        const double seconds = base::json::GetDouble(step.args, "seconds", 0);
        context.waitingFor = "holding " + (axis.empty() ? "button " + button : "axis " + axis);
        // The Player clears `first` after the first Update, so the input is set once and not again
        // each frame.
        if (context.first) {
            if (!axis.empty()) input.SetAxis(axis, static_cast<float>(base::json::GetDouble(step.args, "value", 1)));
            if (!button.empty()) input.SetButton(button, true);
        }
        // With "seconds" 0.25 and frames of 0.1 s, the elapsed times are 0, 0.1, 0.2 and 0.3, so
        // the release comes on the fourth Update. With 0 seconds, the input is set and released
        // within one Update.
        if (context.gameElapsed < seconds) return false;
        if (!axis.empty()) input.SetAxis(axis, 0);
        if (!button.empty()) input.SetButton(button, false);
        return true;
    }
};

// Fills the Player's registry, where a step's kind is looked up when its turn comes. Registering a
// kind again replaces its factory. In these checks, returning false means "ask again next frame",
// while setting `failure` ends the script.
void Register() {
    Player::RegisterStep("waitScene", ConditionStep([](const Step& step, StepContext& context) {
        // "scene" is one name, or a list of names any of which will do.
        const base::Json* wanted = base::json::Find(step.args, "scene");
        std::vector<std::string> scenes;
        if (wanted != nullptr && wanted->is_array()) {
            for (const base::Json& name : *wanted) scenes.push_back(base::json::ValueText(name));
        } else {
            scenes.push_back(Text(step, "scene"));
        }
        const auto active = engine::Scenes::Active();
        // With no active scene the name is empty, and the message shows (now "").
        const std::string now = active ? active->Name() : std::string();
        std::string names;
        // For the names A and B this gives "A" or "B", each in its quotes.
        for (const std::string& name : scenes) names += (names.empty() ? "\"" : " or \"") + name + "\"";
        context.waitingFor = "the scene " + names + " (now \"" + now + "\")";
        return std::find(scenes.begin(), scenes.end(), now) != scenes.end();
    }));
    Player::RegisterStep("waitWidget", ConditionStep([](const Step& step, StepContext& context) {
        // A control counts once a person could use it.
        const engine::Ref<engine::SceneObject> widget = Widget(step, context);
        if (!widget) return false;
        const auto control = widget->Get<ui::Selectable>();
        // A widget without a control, such as a plain label, counts as soon as it is found.
        return !control || control->IsInteractable();
    }));
    Player::RegisterStep("press", [](const Step&) { return std::make_unique<Press>(); });
    Player::RegisterStep("type", ConditionStep([](const Step& step, StepContext& context) {
        const engine::Ref<engine::SceneObject> widget = Widget(step, context);
        if (!widget) return false;
        const auto field = widget->Get<ui::TextField>();
        // A widget of the wrong sort fails the step at once instead of using up its time-out.
        if (!field) {
            context.failure = context.waitingFor + " is not a text field";
            return false;
        }
        field->SetText(Text(step, "value"));
        return true;
    }));
    Player::RegisterStep("hold", [](const Step&) { return std::make_unique<Hold>(); });
    Player::RegisterStep("tap", ConditionStep([](const Step& step, StepContext& context) {
        const glm::vec2 point(base::json::GetDouble(step.args, "x", 0), base::json::GetDouble(step.args, "y", 0));
        context.waitingFor = "a tap";
        (void)ui::Pointer::Click(point);
        // Passes whatever the point hit, as the click's result is dropped; "press" is the kind
        // that checks it.
        return true;
    }));
    Player::RegisterStep("waitLog", ConditionStep([](const Step& step, StepContext& context) {
        const std::string text = Text(step, "text");
        context.waitingFor = "the log line \"" + text + "\"";
        // Starts from the oldest line the Player still keeps, so a line logged before this step
        // began, but after the Player was made, can satisfy it.
        for (std::size_t i = 0; i < context.lines.size(); ++i) {
            if (context.lines[i].find(text) == std::string::npos) continue;
            // Takes the match and all lines before it. A match at index 2 of five lines gives 3;
            // the Player then erases three, and the next waitLog starts with the remaining two.
            context.linesTaken = i + 1;
            return true;
        }
        return false;
    }));
    Player::RegisterStep("wait", ConditionStep([](const Step& step, StepContext& context) {
        context.waitingFor = "time to pass";
        // ParseScript has already refused a wait that is not shorter than its time-out.
        return context.gameElapsed >= base::json::GetDouble(step.args, "seconds", 0);
    }));
    Player::RegisterStep("waitReal", ConditionStep([](const Step& step, StepContext& context) {
        context.waitingFor = "real time to pass";
        // Measured on the steady wall clock, so it does not hurry when the game clock runs fast.
        return context.realElapsed >= base::json::GetDouble(step.args, "seconds", 0);
    }));
    // Decides on its first Update and does not wait: the step either passes or sets `failure`. Use
    // waitUI for text that may take a while to come or go.
    Player::RegisterStep("expectUI", ConditionStep([](const Step& step, StepContext& context) {
        const std::string text = Text(step, "text");
        const bool absent = base::json::GetBool(step.args, "absent", false);
        const bool shown = ui::DumpUI().find(text) != std::string::npos;
        context.waitingFor = "\"" + text + "\" " + (absent ? "gone from" : "on") + " the screen";
        // The two flags must differ to pass: shown and not "absent", or "absent" and not shown.
        if (shown == absent) context.failure = absent ? "\"" + text + "\" is on the screen" : "\"" + text + "\" is not on the screen";
        return shown != absent;
    }));
    Player::RegisterStep("waitUI", ConditionStep([](const Step& step, StepContext& context) {
        // What a person sees (the printed screen), not only what exists: a popup faded out
        // does not count until it shows.
        const std::string text = Text(step, "text");
        const bool absent = base::json::GetBool(step.args, "absent", false);
        context.waitingFor = "\"" + text + "\" " + (absent ? "to leave" : "to show on") + " the screen";
        // The same test as expectUI, but a mismatch sets no failure, so the Player asks again
        // until the time-out.
        return (ui::DumpUI().find(text) != std::string::npos) != absent;
    }));
    Player::RegisterStep("expectPref", ConditionStep([](const Step& step, StepContext& context) {
        const std::string key = Text(step, "key");
        const std::string want = Text(step, "value");
        // The type of "value" in the script picks how the preference is read: a number goes
        // through GetInt and is compared as text, anything else through GetString. A key that does
        // not exist reads as "(missing)", which then appears in the failure message.
        const std::string have = engine::Preferences::HasKey(key)
                                     ? (step.args["value"].is_number() ? std::to_string(engine::Preferences::GetInt(key))
                                                                       : engine::Preferences::GetString(key))
                                     : std::string("(missing)");
        context.waitingFor = "preference \"" + key + "\" = " + want;
        // Like expectUI, a mismatch fails at once rather than waiting for the preference to
        // change.
        if (have != want) context.failure = "preference \"" + key + "\" is " + have + ", not " + want;
        return have == want;
    }));
    Player::RegisterStep("log", ConditionStep([](const Step& step, StepContext&) {
        base::Log::Info("autoplay", Text(step, "text"));
        return true;
    }));
}

}  // namespace

// The Player's constructor calls this each time. Running Register once matters beyond saving work:
// a second run would replace a factory registered since then under one of these kinds.
// RegisterStep takes the registry's lock, so the caller must not hold it.
void RegisterEngineSteps() {
    static std::once_flag once;
    std::call_once(once, Register);
}

}  // namespace autoplay
