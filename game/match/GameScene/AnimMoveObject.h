#pragma once

#include <engine/anim/Ease.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

#include <glm/vec3.hpp>

namespace game {

/// A prop (a 3D object, or a UI rectangle) that moves and turns by tweens: for ever back and
/// forth, once by an offset, to a target, or by a turn.
class AnimMoveObject final : public engine::Component {
public:
    glm::vec3 ToPos{0.0f};
    glm::vec3 ToRotate{0.0f};
    float animTime = 1;
    float Delay = 0;
    engine::Ease animationCurve = engine::Ease::InOutQuad;
    float AnimStartDelay = 0;
    engine::Ref<ui::Rect> rt;
    bool is3dObject = false;
    bool isRotate = false;
    float RotateToZ = 0;
    bool isLooping = true;
    bool isPingpong = true;
    engine::ContentEvent<> OnRotate;
    engine::ContentEvent<> OnMovedOnce;
    engine::Ref<engine::AudioClipAsset> DoorOpenSfx;

    void Moveobject();
    void MoveObjectOnce();
    void OpenDoor();
    void RotateObject();

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;

private:
    void TurnZ();
    /// `Delay`, lengthened in a room to the next start of a loop on the room's clock.
    [[nodiscard]] float LoopDelay(bool pingpong) const;
};

}  // namespace game
