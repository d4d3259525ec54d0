#include <game/GameSteps.h>

#include <game/MatchSteps.h>
#include <game/core/GameManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <autoplay/Player.h>

#include <mutex>

namespace game {

namespace {

bool SignedIn() { return GameManager::isLogin() && !GameManager::UserId().empty() && GameManager::UserId() != "-1"; }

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
        if (!GeneralFunction::intance) return false;
        GeneralFunction::intance->LoadSceneByName(scene, 0);
        return true;
    }
};

}  // namespace

void RegisterGameSteps() {
    static std::once_flag once;
    std::call_once(once, [] {
        autoplay::Player::RegisterStep("expectSignedIn", [](const autoplay::Step&) { return std::make_unique<SignedInStep>(false); });
        autoplay::Player::RegisterStep("waitSignedIn", [](const autoplay::Step&) { return std::make_unique<SignedInStep>(true); });
        autoplay::Player::RegisterStep("openScene", [](const autoplay::Step&) { return std::make_unique<OpenSceneStep>(); });
        RegisterMatchSteps();
        autoplay::Player::SetFailureNote([] {
            const std::string& refused = ServiceResponse::LastRefusal();
            return refused.empty() ? std::string() : "the server last refused " + refused;
        });
    });
}

}  // namespace game
