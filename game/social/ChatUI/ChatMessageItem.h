#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/ListView.h>

#include <string>

namespace engine {
class Archive;
class SceneObject;
}  // namespace engine
namespace ui {
class Button;
class Label;
class Rect;
}  // namespace ui

namespace game {

class ProfileImagePanel;
struct ChatMessageData;

/// One chat cell: own lines on the right, others' on the left, a join button on room invitations.
class ChatMessageItem final : public engine::Component, public ui::ListCell {
public:
    engine::Ref<engine::SceneObject> rightRoot;
    engine::Ref<ui::Button> rightJoinBtn;
    engine::Ref<ui::Rect> rightCalloutBg;
    engine::Ref<ui::Label> rightNameLbl;
    engine::Ref<ui::Label> rightMessageLbl;
    engine::Ref<ProfileImagePanel> rightProfileImagePanel;
    engine::Ref<engine::SceneObject> leftRoot;
    engine::Ref<ui::Button> leftJoinBtn;
    engine::Ref<ui::Rect> leftCalloutBg;
    engine::Ref<ui::Label> leftNameLbl;
    engine::Ref<ui::Label> leftMessageLbl;
    engine::Ref<ProfileImagePanel> leftProfileImagePanel;
    bool isRightSideView = false;
    float mainheighOffset = 0.0f;
    float calloutBgWidthOffset = 0.0f;
    float dataHeight = 50.0f;
    std::string roomCode;
    std::string lastUserId;

    /// Shows `data`; the height the cell needs for it.
    float SetData(const ChatMessageData& data);
    void UpdateUI();
    void OnJoinRoom();
    void RefreshCellView() override {}

    void Serialize(engine::Archive& archive);
};

}  // namespace game
