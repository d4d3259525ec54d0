#pragma once

#include <engine/anim/Ease.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <glm/vec3.hpp>

namespace game {

/// A door that slides to its open position when a scene event opens it.
class MoveDoor final : public engine::Component {
public:
    glm::vec3 ToPos{0.0f};
    float animTime = 1;
    float Delay = 0;
    engine::Ease animationCurve = engine::Ease::InOutQuad;
    engine::ContentEvent<> OnOpened;
    engine::Ref<engine::AudioClipAsset> DoorOpenSfx;

    /// The sound and `OnOpened` come at once; the move starts after `Delay`.
    void OpenDoor();

    void Serialize(engine::Archive& a);
};

}  // namespace game
