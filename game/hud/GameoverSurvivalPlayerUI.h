#pragma once

#include <game/economy/ClothSelection/PreviewPlayerController.h>
#include <game/server/UI/ProfileImagePanel.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <string>

namespace game {

/// One member's row of the survival result: name, kills, whether still standing, avatar and
/// the member's 3D character in the row's turnable area.
class GameoverSurvivalPlayerUI final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<engine::SceneObject> fillObject;
    engine::Ref<ui::Label> nameLbl, killLbl, aliveLbl;
    engine::Ref<ProfileImagePanel> playerImage;
    engine::Ref<engine::SceneObject> uiPinPoint;
    engine::Ref<engine::SceneObject> previewPlayerContent;
    std::string userId;
    engine::Ref<PreviewPlayerController> currentPlayerObject;

    /// Fills the row from a match record; a null record empties it.
    void setup(const base::Json& record);
    /// Shows the look on the row's character; a null look hides the character.
    void UpdatePreviewPlayer(const base::Json& look);
    /// Keeps the model when it already is that agent's; replaces it otherwise.
    void SetupPreviewPlayer(const std::string& agentId);
    /// Pins the row to where `uiPinPoint` shows on the main camera.
    void UpdateUIPos();
};

}  // namespace game
