#pragma once

#include <game/core/AnimPopup/AnimMenu.h>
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

/// One slot of the party panel: a member's name and its member menu (kick, leave, promote to
/// host, add friend), or nothing when the slot is empty.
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
    /// The member shown here; "" before the first refresh, "-1" while the slot is empty.
    std::string userId;

    /// Shows the member of a party record, or empties the slot for a null one.
    void setup(const base::Json& memberRecord);
    /// Shows the menu buttons the local player may use on this slot.
    void UpdateMenu();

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
