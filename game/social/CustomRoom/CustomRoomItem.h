#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/ListView.h>

#include <base/Json.h>

namespace engine {
class Archive;
}  // namespace engine
namespace ui {
class Button;
class Image;
class Label;
}  // namespace ui

namespace game {

/// One room of the listing: its name, code, creator, map and state, with join, board and delete.
class CustomRoomItem final : public engine::Component, public ui::ListCell {
public:
    base::Json data;
    engine::Ref<ui::Image> mapImage;
    engine::Ref<ui::Label> gameModeLbl;
    engine::Ref<ui::Label> roomNameLbl;
    engine::Ref<ui::Label> creatorNameLbl;
    engine::Ref<ui::Label> romeCodeLbl;
    engine::Ref<ui::Label> roomStatusLbl;
    engine::Ref<ui::Button> joinRoomBtn;
    engine::Ref<ui::Button> showScoreBtn;
    engine::Ref<ui::Button> deleteBtn;

    void SetData(const base::Json& record);
    void RefreshCellView() override;
    void OnCopyCode();
    void OnJoinRoom();
    void OnShowScore();
    void OnDeleteRoom();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
