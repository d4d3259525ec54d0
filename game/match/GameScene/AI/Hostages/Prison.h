#pragma once

#include <engine/anim/Ease.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <vector>

namespace game {

/// A prison of a story scene: its hostages' places and its door. Opening it (a scene event)
/// moves the door, frees its hostages and removes the prison 1 s later. Main loop only.
class Prison : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    int prisonID = 0;
    /// One place per hostage, used in list order.
    std::vector<engine::Ref<engine::SceneObject>> SpawnPoints;
    /// The local position the door moves to.
    glm::vec3 ToPos{0.0f};
    float animTime = 1.0f;
    float Delay = 0.0f;
    engine::Ease animationCurve = engine::Ease::InOutQuad;
    engine::Ref<engine::SceneObject> Prison3dObject;
    engine::Ref<engine::SceneObject> ShootingArea;
    engine::Ref<engine::AudioClipAsset> DoorOpenSfx;
    engine::ContentEvent<> OnOpened;

    void OpenPrison();
    void ActivateShootingArea();
    void DisableGameObject();
};

}  // namespace game
