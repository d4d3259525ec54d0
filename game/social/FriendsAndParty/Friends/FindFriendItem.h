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
class Label;
}  // namespace ui

namespace game {

class ProfileImagePanel;

/// A search result with its friendship state and the friend-request button.
class FindFriendItem final : public engine::Component {
public:
    std::string userId;
    FriendStatus friendStatus = FriendStatus::None;
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    engine::Ref<ui::Label> statusLbl;
    engine::Ref<ui::Button> requestSendBtn;

    void SetData(const base::Json& result);
    void SetStatus(FriendStatus status);
    void OnRequestSendBtn();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
