#pragma once

#include <game/server/AssetBundleManager/AssetBundleSetting.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <string>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine
namespace ui {
class Button;
class Label;
}  // namespace ui

namespace game {

class AnimPopup;
class CustomRoomPlayerSeat;

/// The lobby of a waiting room: two teams and the spectators with their seats, the creator's
/// start, kick and invite, a team switch for everyone, and the map download a switch may need.
class CustomRoomLobbyPopup final : public engine::Component {
public:
    engine::Ref<AnimPopup> popup;
    engine::Ref<ui::Label> roomNameLbl;
    engine::Ref<ui::Label> roomCodeLbl;
    engine::Ref<ui::Label> roomGameModeLbl;
    engine::Ref<ui::Label> roomTypeLbl;
    engine::Ref<ui::Label> roomMapNameLbl;
    engine::Ref<ui::Button> startBtn;
    engine::Ref<ui::Label> team1CountLbl;
    engine::Ref<ui::Label> team2CountLbl;
    engine::Ref<ui::Label> spectatorCountLbl;
    engine::Ref<ui::Button> team1JoinBtn;
    engine::Ref<ui::Button> team2JoinBtn;
    engine::Ref<ui::Button> spectatorJoinBtn;
    std::vector<engine::Ref<CustomRoomPlayerSeat>> team1Seats;
    std::vector<engine::Ref<CustomRoomPlayerSeat>> team2Seats;
    std::vector<engine::Ref<CustomRoomPlayerSeat>> spectatorSeats;
    engine::Ref<ui::Button> btnSendRequriment;
    bool isCreator = false;
    base::Json data;
    /// The bundle of the room's map being watched, by id; empty when none.
    std::string assetBundleDetail;

    void OpenPopup();
    void ClosePopup();
    [[nodiscard]] bool IsOpen() const;
    void UpdateData(const base::Json& record);
    void OnSwitchTeam(int teamId);
    void OnCopyBtn();
    void OnStartBtn();
    void OnBackBtn();
    void OpenGlobalChatPopupWithBroadcast();
    void RoomCodeInviteButton();
    void ShowMapDownload();
    void OnAssetBundleStatusChange(AssetBundleSaveStatus status, float progress);

    void Serialize(engine::Archive& archive);

protected:
    void OnDestroyed() override;

private:
    void StopWatchingBundle();
    engine::ListenerId watch_{};
};

}  // namespace game
