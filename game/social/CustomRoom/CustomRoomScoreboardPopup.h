#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string>
#include <vector>

namespace engine {
class Archive;
class SceneObject;
}  // namespace engine
namespace ui {
class Label;
}  // namespace ui

namespace game {

class AnimPopup;
class ScoreBoardItem;

/// The score board of a room whose match runs or has ended: both teams' rows, the state, the
/// winner's mark, the best player and the team scores.
class CustomRoomScoreboardPopup final : public engine::Component {
public:
    engine::Ref<AnimPopup> popup;
    engine::Ref<ui::Label> roomStatusLbl;
    engine::Ref<ui::Label> roomNameLbl;
    engine::Ref<ui::Label> roomCodeLbl;
    engine::Ref<ui::Label> creatorNameLbl;
    engine::Ref<ui::Label> mapNameLbl;
    engine::Ref<ui::Label> gameModeLbl;
    engine::Ref<ui::Label> team1ScoreLbl;
    engine::Ref<ui::Label> team2ScoreLbl;
    engine::Ref<engine::SceneObject> team1Content;
    engine::Ref<engine::SceneObject> team2Content;
    engine::Ref<engine::SceneObject> team1ItemPrefab;
    engine::Ref<engine::SceneObject> team2ItemPrefab;
    engine::Ref<engine::SceneObject> team1WinObject;
    engine::Ref<engine::SceneObject> team2WinObject;
    std::vector<engine::Ref<engine::SceneObject>> mineralHuntOnlyObjects;
    std::vector<engine::Ref<ScoreBoardItem>> teamScoreItems;
    base::Json data;

    void OpenPopup();
    void ClosePopup();
    [[nodiscard]] bool IsOpen() const;
    void SetupData(const base::Json& record);
    void UpdateData(const base::Json& record);
    /// The user id of the player marked best in the last update; empty when none.
    [[nodiscard]] const std::string& MvpUserId() const noexcept { return mvpUserId_; }
    void OnBackBtn();

    void Serialize(engine::Archive& archive);

private:
    [[nodiscard]] engine::Ref<ScoreBoardItem> RowOf(const std::string& userId) const;
    std::string mvpUserId_;
};

}  // namespace game
