#pragma once

#include <character/Damage.h>
#include <character/HealthController.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/TagsAndLayers.h>

#include <glm/vec3.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace kit {

/// One kind of swing: its damage and when, from the start of the attack, the blade cuts.
struct MeleeAttack {
    int damage = 10;
    /// Seconds from the start of the attack to the opening and the closing of the hit window.
    float windowStart = 0.15f;
    float windowEnd = 0.35f;
    /// Seconds from the start to the end of the whole attack.
    float duration = 0.6f;
    /// Hit reaction the target plays, and the recoil the attacker plays on a hard surface.
    int reactionId = 1;
    int recoilId = 1;
    bool activeRagdoll = false;

    void Serialize(engine::Archive& a);
};

/// A box the blade sweeps, in the weapon object's space (scaled with it).
struct MeleeHitBox {
    glm::vec3 center{0.0f, 0.0f, 0.3f};
    glm::vec3 size{0.1f, 0.1f, 0.6f};

    void Serialize(engine::Archive& a);
};

/// A hand weapon (a knife, a fist). While an attack's hit window is open it tests its hit boxes
/// against the physics world every fixed step: each health it reaches takes the attack's damage
/// once per attack, however many boxes or steps touch it. Touching something without health on
/// `recoilLayer` makes the attack bounce (the attacker's combat input plays its recoil). Main
/// loop only.
class MeleeWeapon : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// Brings content values into range, with a logged error for each one fixed.
    void OnFieldsRead();

    MeleeAttack weakAttack{10, 0.15f, 0.35f, 0.6f, 1, 1, false};
    MeleeAttack strongAttack{25, 0.3f, 0.55f, 1.0f, 2, 2, false};
    /// One box along the blade when empty.
    std::vector<MeleeHitBox> hitBoxes;
    engine::LayerMask hitLayer{~(1u << 2)};
    /// Surfaces that make an attack bounce; none by default.
    engine::LayerMask recoilLayer{0};
    std::vector<std::string> ignoreTags;
    std::string damageType = "melee";

    /// Each hit, with the record as delivered.
    engine::Event<const Damage&> hit;

    /// Opens the hit window of one attack by `attacker` (whose own body is never hit); the list
    /// of targets already hit starts empty.
    void StartAttack(bool strong, const engine::Ref<engine::SceneObject>& attacker);
    /// Closes the hit window.
    void EndAttack();
    [[nodiscard]] bool IsAttacking() const noexcept { return attacking_; }
    [[nodiscard]] const MeleeAttack& CurrentAttack() const noexcept { return strong_ ? strongAttack : weakAttack; }
    /// Healths hit by the current (or last) attack.
    [[nodiscard]] std::size_t TargetsHit() const noexcept { return hitThisAttack_.size(); }
    /// One pass over the hit boxes now (the fixed step runs it while the window is open).
    void CheckHits();

    MeleeWeapon() = default;
    MeleeWeapon(const MeleeWeapon& other);

protected:
    void OnFixedStep() override;
    void OnDestroyed() override;

private:
    bool attacking_ = false;
    bool strong_ = false;
    bool recoiled_ = false;
    engine::Ref<engine::SceneObject> attacker_;
    std::vector<engine::Ref<HealthController>> hitThisAttack_;
};

}  // namespace kit
