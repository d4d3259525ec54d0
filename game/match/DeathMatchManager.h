#pragma once

#include <game/player/PlayerKillPrefab.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>
#include <net/room/RoomClient.h>
#include <netplay/NetView.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kit {
class CharacterController;
}

namespace game {

/// One row of the room-event scoreboard.
struct PlayerInfo {
    std::int32_t actId = -1;
    std::int16_t totalKill = 0;
    std::int16_t totalDeath = 0;
    std::string PlayerName;
    std::string PlayerTeamName;
    bool isBlueTeam = false;
    engine::Ref<engine::SpriteAsset> playerImage;
    engine::Ref<PlayerKillPrefab> KillUiObject;

    PlayerInfo() = default;
    PlayerInfo(std::string name, std::int32_t actor, std::int16_t kills, std::int16_t deaths, bool blue)
        : actId(actor), totalKill(kills), totalDeath(deaths), PlayerName(std::move(name)), isBlueTeam(blue) {}
};

/// A two-team kill scoreboard with a match clock that runs over room events alone: clients
/// announce themselves to the master, which keeps and broadcasts the rows, counts the time down
/// and ends the match at the kill target or the end of the time; every client shows the rows,
/// the totals and a win or lose popup before leaving the room. Runs in a scene that carries it.
class DeathMatchManager : public engine::Component, public net::room::RoomCallbacks {
public:
    enum class GameState : std::int32_t { Waiting = 0, Starting = 1, Playing = 2, Ending = 3 };
    enum class EventCodes : std::uint8_t { NewPlayer = 50, UpdatePlayers = 51, ChangeStat = 52, NewMatch = 53, RefreshTimer = 54 };

    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<DeathMatchManager> Instance;

    int matchLength = 180;
    int totalWinKills = 5;
    engine::Ref<ui::Label> ui_timer, TotalBlueKillsText, TotalRedKillsText;
    engine::Ref<engine::SceneObject> KillStatusPrefab, BlueTeamParent, RedTeamParent;
    engine::Ref<engine::SceneObject> KillStatusPrefab_C, GameCompletePopup, BlueTeamParent_C, RedTeamParent_C;
    engine::Ref<ui::Label> TotalBlueKillsText_C, TotalRedKillsText_C;
    engine::Ref<ui::Image> WinnerImage;
    engine::Ref<engine::SpriteAsset> winnerImg, LooseImg;
    engine::Ref<netplay::NetView> MyRoomView;
    int totalBlueKills = 0;
    int totalRedKills = 0;
    std::vector<PlayerInfo> playerInfo;
    int currentMatchTime = 0;
    engine::RoutineHandle timerCoroutine;
    GameState state = GameState::Waiting;
    bool isMyBlueTeam = false;

    void OnEvent(const net::room::EventData& event) override;
    /// The local player's character: the first one whose view this client owns.
    [[nodiscard]] virtual engine::Ref<kit::CharacterController> GetYourPlayer();
    void OnStartgame();

    void NewPlayer_S(const PlayerInfo& row);
    void UpdatePlayers_S(GameState newState, const std::vector<PlayerInfo>& rows);
    void OnPlayerDeath_S(std::int32_t killer, std::int32_t dead, std::uint8_t amount);
    void RefreshTimer_S();
    void NewPlayer_R(const net::room::ObjectArray& payload, net::room::ActorNumber sender);
    void UpdatePlayers_R(const net::room::ObjectArray& payload);
    void OnPlayerDeath_R(const net::room::ObjectArray& payload, net::room::ActorNumber sender);
    void RefreshTimer_R(const net::room::ObjectArray& payload);

    /// Rows' kills and ratios and both totals.
    virtual void UpdateUiData();
    /// Kills alone without deaths, else kills over deaths in their shortest text.
    [[nodiscard]] static std::string getKD(int kills, int deaths);
    /// Blue when the room's player count is odd: clients entering one after another alternate.
    [[nodiscard]] bool CalculateTeam() const;
    void ScoreCheck();
    void StateCheck();
    void SpawnTeamPlayerUI();
    void EndGame();
    void ShowWinLooseScreen();
    void RefreshTimerUI();
    void InitializeTimer();

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine TimerStep();
    engine::Routine LeaveAfterEnd();
    bool subscribed_ = false;
};

}  // namespace game
