/*
 * Adds the game's own steps to the scripted player: checks for a signed-in account, scene loading,
 * slider presses and scripts that depend on a preference. RegisterGameSteps() hands the player one
 * factory per step name. The player then calls Update() on the runner until it returns true or
 * sets a failure in the context. A runner that returns false without a failure is still waiting,
 * and waitingFor says for what. Runners reach the game through its static state, so they need no
 * link to the scene.
 */
#include <game/GameSteps.h>

#include <game/MatchSteps.h>
#include <game/core/GameManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <autoplay/Player.h>
#include <engine/platform/Preferences.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Pointer.h>

#include <cmath>

#include <mutex>

namespace game {

namespace {

// All three conditions are needed: a user id that is empty or "-1" does not count as an account
// even when the login flag is set.
bool SignedIn() { return GameManager::isLogin() && !GameManager::UserId().empty() && GameManager::UserId() != "-1"; }

// Serves two step names: with wait_ false a missing account fails at once, with wait_ true it is
// asked for again on the next update.
class SignedInStep final : public autoplay::StepRunner {
public:
    explicit SignedInStep(bool wait) : wait_(wait) {}
    bool Update(const autoplay::Step&, autoplay::StepContext& context) override {
        context.waitingFor = "a signed-in account";
        if (SignedIn()) return true;
        if (!wait_) context.failure = "no account is signed in";
        return false;
    }

private:
    bool wait_;
};

/// Opens a scene of the build through the game's own scene loading, as a developer's entry to a
/// test scene would ("openScene" with "scene"); done once the load is asked for.
class OpenSceneStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const std::string scene = base::json::GetText(step.args, "scene", "");
        context.waitingFor = "the game to open the scene " + scene;
        if (scene.empty()) {
            context.failure = "openScene names no scene";
            return false;
        }
        // The object that loads scenes may not exist yet; the step waits for it and does not fail.
        if (!GeneralFunction::intance) return false;
        GeneralFunction::intance->LoadSceneByName(scene, 0);
        return true;
    }
};

/// Moves a slider to a value as a finger would: a press where that value sits on its bar
/// ("slide" with "path" and "value"); done once the slider holds the value.
class SlideStep final : public autoplay::StepRunner {
public:
    // Works over several updates: one presses, a later one sees the value and finishes. The value
    // is never set directly, so the slider's own input handling is exercised.
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const std::string path = base::json::GetText(step.args, "path", "");
        const double value = base::json::GetDouble(step.args, "value", 0);
        context.waitingFor = "the slider " + path + " to hold " + base::json::NumberText(value);
        const engine::Ref<engine::SceneObject> object = ui::Pointer::FindByPath(path);
        const engine::Ref<ui::Slider> slider = object ? object->Get<ui::Slider>() : engine::Ref<ui::Slider>();
        const engine::Ref<ui::Rect> rect = object ? object->Get<ui::Rect>() : engine::Ref<ui::Rect>();
        // A slider that is absent or not interactable may still become ready, so this waits. A
        // value out of range cannot improve and fails below.
        if (!slider || !rect || !slider->IsInteractable()) return false;
        const float low = slider->model.MinValue();
        const float high = slider->model.MaxValue();
        // Refusing an empty range here also keeps the division below from dividing by zero.
        if (value < low || value > high || high <= low) {
            context.failure = "the slider " + path + " does not reach " + base::json::NumberText(value);
            return false;
        }
        // The tolerance is a thousandth of the range, 0.01 on a slider from 0 to 10, since a press
        // lands on a position and not on an exact number.
        if (std::fabs(slider->Value() - value) <= 1e-3 * (high - low)) return true;
        const ui::Box box = rect->WorldBox();
        // Share of the bar from its left edge: 0.25 on a bar at x 860 with width 200 presses at
        // 910.
        const float at = static_cast<float>((value - low) / (high - low));
        const glm::vec2 point{box.x + at * box.width, box.y + box.height / 2};
        (void)ui::Pointer::Press(point);
        ui::Pointer::Release(point);
        return false;
    }
};

/// Runs a sub-script only when a plain preference holds a value ("runIfPref" with "key",
/// "value" and "script"): where one play of a road finds what an earlier play left.
class RunIfPrefStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const std::string key = base::json::GetText(step.args, "key", "");
        const base::Json* want = base::json::Find(step.args, "value");
        context.waitingFor = "preference \"" + key + "\"";
        if (!want) {
            context.failure = "runIfPref names no value";
            return false;
        }
        // A key that was never stored does not match, even if the wanted value equals what a
        // default would be. The type of the wanted value decides whether the preference is read as
        // an integer or as text.
        const bool holds = engine::Preferences::HasKey(key) &&
                           (want->is_number() ? engine::Preferences::GetInt(key) == want->get<int>()
                                              : engine::Preferences::GetString(key) == base::json::ValueText(*want));
        if (holds) {
            autoplay::Step run;
            run.kind = "run";
            run.args = base::Json{{"script", base::json::GetText(step.args, "script", "")}};
            // Keeps the place of the original step, so the pushed step carries the position of the
            // line that caused it.
            run.where = step.where;
            context.pushed.push_back(std::move(run));
        }
        // Finished either way: a preference that does not match skips the script and is no
        // failure.
        return true;
    }
};

}  // namespace

// Later calls do nothing, so several entry points may call it. It also registers the match's steps
// and a note for failures.
void RegisterGameSteps() {
    static std::once_flag once;
    std::call_once(once, [] {
        autoplay::Player::RegisterStep("expectSignedIn", [](const autoplay::Step&) { return std::make_unique<SignedInStep>(false); });
        autoplay::Player::RegisterStep("waitSignedIn", [](const autoplay::Step&) { return std::make_unique<SignedInStep>(true); });
        autoplay::Player::RegisterStep("openScene", [](const autoplay::Step&) { return std::make_unique<OpenSceneStep>(); });
        autoplay::Player::RegisterStep("slide", [](const autoplay::Step&) { return std::make_unique<SlideStep>(); });
        autoplay::Player::RegisterStep("runIfPref", [](const autoplay::Step&) { return std::make_unique<RunIfPrefStep>(); });
        RegisterMatchSteps();
        // The note is read when asked for, not now, so it reports the refusal that is latest at
        // that moment. An empty result means there is nothing to add.
        autoplay::Player::SetFailureNote([] {
            const std::string& refused = ServiceResponse::LastRefusal();
            return refused.empty() ? std::string() : "the server last refused " + refused;
        });
    });
}

}  // namespace game
