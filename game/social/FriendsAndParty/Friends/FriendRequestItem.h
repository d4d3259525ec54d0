#pragma once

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

/// An incoming friend request with accept and decline.
class FriendRequestItem final : public engine::Component {
public:
    std::string userId;
    engine::Ref<ui::Label> nameLbl;
    engine::Ref<ProfileImagePanel> profileImagePanel;
    engine::Ref<ui::Button> acceptBtn;
    engine::Ref<ui::Button> declainBtn;

    void SetData(const base::Json& request);
    void OnAcceptBtn();
    void OnDeclainBtn();
    /// Both buttons usable or not.
    void SetButtonsInteractable(bool on);

    void Serialize(engine::Archive& archive);

private:
    void Respond(bool accepted);
};

}  // namespace game
