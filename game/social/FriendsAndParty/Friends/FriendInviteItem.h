#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine
namespace ui {
class Image;
class Label;
}  // namespace ui

namespace game {

class ProfileImagePanel;

/// A party invitation: the inviter (always online) and the party it leads into.
class FriendInviteItem final : public engine::Component {
public:
    std::string userId;
    std::string partyHostUserId;
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    engine::Ref<ui::Image> statusDot;

    /// Fills the row from a "ON_PARTY_INVITATION" push.
    void SetData(const base::Json& invitation);
    /// Joins the inviter's party; the row goes once the join was sent.
    void OnAcceptBtn();
    /// Only removes the row: nothing is sent.
    void OnDeclainBtn();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
