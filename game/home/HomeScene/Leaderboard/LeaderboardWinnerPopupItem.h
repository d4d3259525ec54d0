/*
 * Declares one foldable entry of the winners popup. Its owner clones it, calls SetData with a
 * tournament's JSON, and from then on Open and Close switch between the two looks.
 */
#pragma once

#include <game/server/UI/ProfileImagePanel.h>

#include <base/Json.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace engine {
class Archive;
}

namespace game {

/// One past tournament of the winners popup, expandable.
class LeaderboardWinnerPopupItem final : public engine::Component {
public:
    engine::Ref<ui::Label> mainTitleLbl;
    engine::Ref<ui::Label> timeLbl;
    engine::Ref<engine::SceneObject> closeBtn;
    engine::Ref<engine::SceneObject> expandBtn;
    engine::Ref<ui::Image> mainBGImage;
    // Background while unfolded; closeBg is used while folded.
    engine::Ref<engine::SpriteAsset> openBg;
    engine::Ref<engine::SpriteAsset> closeBg;
    engine::Ref<engine::SceneObject> winnerContent;
    engine::Ref<ui::Label> seasonWinnerPlayerNameLbl;
    engine::Ref<ProfileImagePanel> seasonWinnerPlayerProfile;
    engine::Ref<ui::Label> weekTitleLbl;
    engine::Ref<engine::SceneObject> weekWinnerContent;
    // A plain scene object: SetData looks up the picture panel and labels among its children.
    engine::Ref<engine::SceneObject> weekWinnerPrefab;

    void SetData(const base::Json& tournament);
    void Open();
    void Close();
    void Serialize(engine::Archive& archive);

private:
    // The one place that changes the folded state, so all parts switch together.
    void Expand(bool open);
};

}  // namespace game
