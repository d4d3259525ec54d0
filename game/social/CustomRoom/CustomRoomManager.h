#pragma once

#include <game/social/SocialTypes.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/ListView.h>

#include <base/Json.h>

#include <string>

namespace engine {
class Archive;
class SceneObject;
}  // namespace engine
namespace ui {
class Label;
class TextField;
class Toggle;
}  // namespace ui

namespace game {

class AnimPopup;
class CustomRoomCreatePopup;
class CustomRoomLobbyPopup;
class CustomRoomScoreboardPopup;

/// The hub's custom rooms: the listing of public and own rooms, the join by code, every room
/// request, and the room state machine the server's room pushes drive. The room the client is
/// in (`currentRoomCode`, `currentStatus`) outlives the hub.
class CustomRoomManager : public engine::Component, public ui::ListDataSource {
public:
    static inline thread_local engine::Ref<CustomRoomManager> instance;
    static inline thread_local std::string currentRoomCode;
    static inline thread_local CustomRoomStatus currentStatus = CustomRoomStatus::Waiting;

    base::Json publicRoomList = base::Json::array();
    base::Json myRoomList = base::Json::array();

    engine::Ref<AnimPopup> listingPopup;
    engine::Ref<AnimPopup> JoinRoomPopup;
    engine::Ref<ui::ListView> LP_scroll;
    engine::Ref<engine::SceneObject> roomItemTemplate;
    engine::Ref<ui::Label> noRoomText;
    engine::Ref<ui::TextField> LP_roomCode_popup;
    engine::Ref<ui::Toggle> publicRoomToggle;
    engine::Ref<ui::Toggle> myRoomToggle;
    engine::Ref<CustomRoomCreatePopup> customRoomCreatePopup;
    engine::Ref<CustomRoomLobbyPopup> customRoomLobbyPopup;
    engine::Ref<CustomRoomScoreboardPopup> customRoomScoreboardPopup;

    // ---- Requests ---------------------------------------------------------------------------
    void EmitCustomRoomJoin(const std::string& roomCode);
    void EmitCustomRoomShowScoreboard(const std::string& roomCode);
    void EmitCustomRoomDelete(const std::string& roomCode);
    void EmitCustomRoomLeave();
    void EmitCustomRoomCreate(const base::Json& payload);
    void EmitCustomRoomSwitchTeam(int teamId);
    void EmitCustomRoomStartGame();
    void EmitCustomRoomKickPlayer(const std::string& userId);
    /// Sends only with `reCatchData` or while the own list is empty.
    void UpdateMyRoomList(bool reCatchData);
    /// Sends nothing while the creation, lobby or board popup is open.
    void UpdatePublicRoomList();

    // ---- Pushes -----------------------------------------------------------------------------
    /// The room state machine: a room record from a push or a reply.
    virtual void UpdateUI(const base::Json& details);
    virtual void OnKickPlayer(const base::Json& data);
    /// Rebuilds the create popup's team-size options from the settings.
    virtual void SetupCreateRoomMaxPlayerOption();

    // ---- Listing ----------------------------------------------------------------------------
    void OpenListingPopup();
    void CloseListingPopup();
    void StartUpdatePublicRoomList();
    void StopUpdatePublicRoomList();
    void RefreshScroll(bool on);
    void OnJoinRoomPopupBtn();
    void ShowJoinRoom();
    void CloseJoinRoom();
    /// The rooms the listing shows now (the public or the own list).
    [[nodiscard]] const base::Json& ShownRooms() const;

    int GetNumberOfCells(ui::ListView& list) override;
    float GetCellSize(ui::ListView& list, int dataIndex) override;
    engine::Ref<engine::SceneObject> GetCellView(ui::ListView& list, int dataIndex, int cellIndex) override;

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;

private:
    [[nodiscard]] bool AnyRoomPopupOpen() const;
    void OpenLobby();
    void OpenScoreboard(const base::Json& record);

    bool showingOwnList_ = false;
    bool shownOnce_ = false;
};

}  // namespace game
