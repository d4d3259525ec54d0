#include <game/GameSteps.h>

#include <game/core/GameManager.h>
#include <game/server/GeneralFunction.h>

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

/// Logs out once the hub is up, as its settings' button does; a start that is already on the
/// login scene, signed out, has nothing to log out of.
class LogOutStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step&, autoplay::StepContext& context) override {
        context.waitingFor = "the hub, signed in, or the login scene";
        const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
        if (!session || session->isLoadingScene) return false;
        const std::string scene = GeneralFunction::LoadedSceneName();
        if (scene == "Login" && !GameManager::isLogin()) return true;
        if (scene != "HomeScene" || !SignedIn()) return false;
        session->Logout();
        return true;
    }
};

}  // namespace

void RegisterGameSteps() {
    static std::once_flag once;
    std::call_once(once, [] {
        autoplay::Player::RegisterStep("expectSignedIn", [](const autoplay::Step&) { return std::make_unique<SignedInStep>(false); });
        autoplay::Player::RegisterStep("waitSignedIn", [](const autoplay::Step&) { return std::make_unique<SignedInStep>(true); });
        autoplay::Player::RegisterStep("logOut", [](const autoplay::Step&) { return std::make_unique<LogOutStep>(); });
    });
}

}  // namespace game
