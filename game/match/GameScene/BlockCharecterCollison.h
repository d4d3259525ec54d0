#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/physics/Collider.h>

namespace game {

/// Keeps a character's own blocker capsule from colliding with its body capsule.
class BlockCharecterCollison final : public engine::Component {
public:
    engine::Ref<engine::CapsuleCollider> CharecterCollider;
    engine::Ref<engine::CapsuleCollider> CharecterBlockerCollider;

    void Serialize(engine::Archive& a) {
        a.Field("CharecterCollider", CharecterCollider);
        a.Field("CharecterBlockerCollider", CharecterBlockerCollider);
    }

protected:
    void OnStart() override;
};

}  // namespace game
