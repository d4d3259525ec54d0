/*
 * Shows the hand weapons when an attack starts and hides them once no attack has run for
 * hideDelay. The input's attackStarted and attackFinished events drive drawn_ and lastAttackEnd_,
 * and OnFrame compares the latter with the clock.
 */
#include <character/MeleeDrawHide.h>

#include <character/MeleeManager.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>

namespace kit {

// A copy finds the input of its own object.
MeleeDrawHide::MeleeDrawHide(const MeleeDrawHide& other) : engine::Component(other), hideDelay(other.hideDelay) {}

void MeleeDrawHide::OnCreate() {
    if (!input) input = Get<MeleeCombatInput>();
    if (!input) return;
    const engine::Ref<MeleeDrawHide> self(this);
    started_ = input->attackStarted.AddListener(self, &MeleeDrawHide::OnAttackStarted);
    finished_ = input->attackFinished.AddListener(self, &MeleeDrawHide::OnAttackFinished);
}

void MeleeDrawHide::OnStart() { lastAttackEnd_ = engine::Clock::Current().Time(); }

void MeleeDrawHide::OnDestroyed() {
    // The listeners were added to another component's events, so they are taken off there by the
    // handles kept in OnCreate.
    if (input.Get() != nullptr) {
        input->attackStarted.RemoveListener(started_);
        input->attackFinished.RemoveListener(finished_);
    }
    input = {};
}

void MeleeDrawHide::OnAttackStarted(bool /*strong*/) {
    if (IsActiveAndEnabled()) Draw();
}

void MeleeDrawHide::OnAttackFinished() { lastAttackEnd_ = engine::Clock::Current().Time(); }

void MeleeDrawHide::OnFrame() {
    if (!drawn_ || !input || input->isAttacking) return;
    // With a hideDelay of 5 and an attack ending at time 12, the weapons go in the first frame at
    // 17 or later.
    if (engine::Clock::Current().Time() - lastAttackEnd_ >= hideDelay) Hide();
}

void MeleeDrawHide::Draw() {
    drawn_ = true;
    ShowWeapons(true);
}

void MeleeDrawHide::Hide() {
    drawn_ = false;
    ShowWeapons(false);
}

void MeleeDrawHide::ShowWeapons(bool shown) {
    // Asks for the weapons in hand now, so one swapped out since Draw is not touched.
    const engine::Ref<MeleeManager> hands = input ? input->meleeManager : Get<MeleeManager>();
    if (!hands) return;
    for (const engine::Ref<MeleeWeapon>& weapon : {hands->leftWeapon, hands->rightWeapon}) {
        // A weapon on the character's own object is the character: that is never hidden.
        if (weapon && weapon->Owner() && weapon->Owner() != Owner()) weapon->Owner()->SetActive(shown);
    }
}

}  // namespace kit
