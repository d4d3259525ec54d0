#pragma once

#include <game/social/SocialTypes.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine
namespace ui {
class Button;
class Image;
class Label;
}  // namespace ui

namespace game {

class ProfileImagePanel;

/// A friend in the full list (with its state line and invite button) or in the short list.
class FriendListItem final : public engine::Component {
public:
    std::string userId;
    bool isFullListItem = true;
    PlayerStatus playerStatus = PlayerStatus::Offline;
    PartyStatus partyStatus = PartyStatus::InLobby;
    std::string partyHostUserId;
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    engine::Ref<ui::Image> statusDot;
    engine::Ref<ui::Label> playerLevelLbl;
    engine::Ref<ui::Button> inviteBtn;

    /// Fills the row from a friend record.
    void SetData(const base::Json& record);
    /// Shown only for an online friend in the lobby, outside the local party, while it has room.
    void UpdateInviteButton();
    [[nodiscard]] bool CanInvite() const;
    void OnInviteBtn();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
