#pragma once

#include <game/core/ChangebleValue.h>
#include <game/social/SocialTypes.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <cstdint>
#include <string>

namespace engine {
class Archive;
class SceneObject;
}  // namespace engine
namespace ui {
class Button;
class Image;
class Label;
class TextField;
class Toggle;
}  // namespace ui

namespace game {

class AnimPopup;

/// The room creation popup: name, mode, map among those allowed, team size, public or private,
/// and the price in gold or in watched ads that the settings give.
class CustomRoomCreatePopup final : public engine::Component {
public:
    /// Rewarded ads watched toward one room, for the whole run.
    static inline thread_local int currentAdsWatched = 0;

    engine::Ref<AnimPopup> createRoomPopup;
    engine::Ref<ui::TextField> roomName;
    engine::Ref<engine::SceneObject> maxPlayerContent;
    engine::Ref<engine::SceneObject> maxPlayerOption;
    engine::Ref<ui::Image> mapImage;
    engine::Ref<ui::Label> mapName;
    engine::Ref<ui::Button> nextMapBtn;
    engine::Ref<ui::Button> preMapBtn;
    engine::Ref<ui::Toggle> teamDeathMatchToggle;
    engine::Ref<ui::Toggle> publicRoomToggle;
    engine::Ref<ui::Button> createRoomButtonNormal;
    engine::Ref<ui::Label> createRoomButtonNormal_Lbl;
    engine::Ref<ui::Button> createRoomButtonWithAds;
    engine::Ref<ui::Label> createRoomButtonWithAds_Lbl;
    engine::Ref<ui::Label> createRoomButtonWithAdsTimer_Lbl;
    int CRP_maxPlayer = 1;
    int CRP_mapIndex = 0;

    void SetupCreateRoomMaxPlayerOption();
    void UpdateUI();
    void OpenCreateRoomPopup();
    void CloseCreateRoomPopup();
    [[nodiscard]] bool IsOpen() const;
    void CreateRoomUpdateUI();
    void OnNextBtn();
    void OnPreBtn();
    void OnCreateRoom(bool isCreateUsingGoldCoins);
    void OnCreateRoomNormal() { OnCreateRoom(true); }
    void OnCreateRoomByAds();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    [[nodiscard]] bool IsPublic() const;
    [[nodiscard]] bool CheckRoomName() const;
    void OnRewardAdsWaitingTimeChange(const std::int32_t& seconds);

    ChangeHandler<std::int32_t> coolDownWatch_;
    bool lastPublic_ = true;
};

}  // namespace game
