#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string>

namespace engine {
class Archive;
class SceneObject;
}  // namespace engine
namespace ui {
class Button;
class Label;
}  // namespace ui

namespace game {

class ProfileImagePanel;

/// One seat of the room lobby: locked, empty or holding a player, with the creator's remove button.
class CustomRoomPlayerSeat final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> lockObject;
    engine::Ref<engine::SceneObject> playerObject;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    engine::Ref<ui::Label> playerNameLbl;
    engine::Ref<ui::Button> removeBtn;
    std::string userId;

    /// `entry` null: an empty seat.
    void SetupData(bool locked, const base::Json* entry, bool isCreator);
    void OnRemoveBtn();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
