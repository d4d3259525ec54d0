#include <game/GameSteps.h>

#include <game/MatchSteps.h>
#include <game/core/GameManager.h>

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

}  // namespace

void RegisterGameSteps() {
    static std::once_flag once;
    std::call_once(once, [] {
        autoplay::Player::RegisterStep("expectSignedIn", [](const autoplay::Step&) { return std::make_unique<SignedInStep>(false); });
        autoplay::Player::RegisterStep("waitSignedIn", [](const autoplay::Step&) { return std::make_unique<SignedInStep>(true); });
        RegisterMatchSteps();
    });
}

}  // namespace game
