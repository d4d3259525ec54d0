#pragma once

#include <character/Damage.h>
#include <character/Projectile.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The model of an arrow on a projectile template (on the projectile's object or under it).
/// When the projectile hits, the model stays stuck in what it hit; when that is the local
/// player's own character, the other clients are told where ("SetArrowPositionRotation" on
/// that character's view), so the arrow sits at the same place everywhere. Main loop only.
class ArrowView : public engine::Component {
public:
    ArrowView() = default;
    /// A copy gets its own id and owner from the weapon that fires it.
    ArrowView(const ArrowView& other) : Component(other), viewId(other.viewId) {}

    void Serialize(engine::Archive& a);

    /// The arrow's id, equal on every client: the firing character's view id plus its arrow count.
    std::int32_t viewId = 0;
    /// The character that fired it.
    engine::Ref<engine::SceneObject> owner;

    /// The projectile hit (`hit.receiver` is what it hit, empty for things without health):
    /// reports the arrow's world pose when it stuck in the local player's own character.
    virtual void NetworkSetPosRot(const kit::Damage& hit);

    /// Ends the arrow's flight here: it becomes a child of `holder` (of no parent when empty) at
    /// that world pose and no longer follows its projectile.
    void StickTo(const engine::Ref<engine::SceneObject>& holder, glm::vec3 position, glm::quat rotation);

    /// The live arrow with that id on this client, or empty.
    [[nodiscard]] static engine::Ref<ArrowView> Find(std::int32_t viewId);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void OnProjectileHit(const kit::Damage& hit);
    void LeaveProjectile();

    engine::Ref<kit::Projectile> projectile_;
    engine::ListenerId hitListener_{};
};

}  // namespace game
