#pragma once

#include <game/core/AnimPopup/AnimMenu.h>
#include <game/economy/ClothSelection/PreviewPlayerController.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// One slot of the party panel: a member's name, its 3D character dressed and armed from the
/// member's look, and its member menu (kick, leave, promote to host, add friend), or nothing
/// when the slot is empty.
class PartyPlayerUI : public engine::Component {
public:
    PartyPlayerUI();
    ~PartyPlayerUI() override;

    engine::Ref<engine::SceneObject> fillObject;
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<AnimMenu> menu;
    engine::Ref<ui::Button> menuBtn;
    engine::Ref<ui::Button> leaveBtn;
    engine::Ref<ui::Button> kickBtn;
    engine::Ref<ui::Button> hostBtn;
    engine::Ref<ui::Button> friendBtn;
    /// A point of the 3D scene the slot's panel follows (`UpdateUIPos`).
    engine::Ref<engine::SceneObject> uiPinPoint;
    /// The parent of the character, carrying the drag viewer that turns it.
    engine::Ref<engine::SceneObject> previewPlayerContent;
    engine::Ref<PreviewPlayerController> currentPlayerObject;
    /// The member shown here; "" before the first refresh, "-1" while the slot is empty.
    std::string userId;

    /// Shows the member of a party record, or empties the slot for a null one.
    void setup(const base::Json& memberRecord);
    /// Shows the menu buttons the local player may use on this slot.
    void UpdateMenu();
    /// Dresses and arms the slot's character from a look; hides it for a null one.
    void UpdatePreviewPlayer(const base::Json& look);
    /// Makes the slot's character the agent's (the first agent for an unknown id), keeping an
    /// unchanged one, and shows it.
    void SetupPreviewPlayer(const std::string& characterId);
    /// The slot's panel over its pin point as the main camera sees it.
    void UpdateUIPos();

    void OnKickPlayer();
    void OnLeave();
    void OnPromotToHost();
    void OnAddFriend();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;
};

}  // namespace game
