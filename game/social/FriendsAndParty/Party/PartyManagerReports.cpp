// The match reports the level sends through the party manager.
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/JsonVector.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Log.h>

namespace game {

namespace {

constexpr std::string_view kLog = "party";

// With no GeneralFunction instance the event is dropped with a warning. It is neither queued nor
// retried, and since nothing is returned, callers carry on as if it had been sent.
void Emit(std::string_view event, const base::Json& data) {
    if (!GeneralFunction::intance) {
        base::Log::Warning(kLog, std::string(event) + " not sent: no session");
        return;
    }
    GeneralFunction::intance->EmitSocketEvent(event, data);
}

}  // namespace

void PartyManager::EmitReportPlayerBirth(const engine::Ref<PlayerControllerParent>& player) {
    if (!player) return;
    Emit(EventName::REPORT_PLAYER_BIRTH, base::Json{{"ActionUserId", player->userId},
                                                    {"RoomId", GameManager::RoomId()},
                                                    {"Health", GameManager::PlayerMaxHealth}});
    // Set as soon as the event is handed over, without waiting for a reply, so the flag also turns
    // true when Emit had no session and dropped the report. EmitReportPlayerDeath clears it the
    // same way.
    player->isAliveOnServer = true;
}

void PartyManager::EmitReportPlayerDeath(const engine::Ref<PlayerControllerParent>& deadPlayer,
                                         const engine::Ref<PlayerControllerParent>& killer, const std::string& weaponId) {
    if (!deadPlayer) return;
    // The death is reported at the point the navigation mesh lookup returns for the body's
    // position, not at the raw transform.
    const glm::vec3 at = ExtentionMethods::GetNearestPointOnNavMesh(deadPlayer->Owner()->GetTransform().Position(), 5);
    Emit(EventName::REPORT_PLAYER_DEATH, base::Json{{"ActionUserId", deadPlayer->userId},
                                                    {"RoomId", GameManager::RoomId()},
                                                    {"DeathPosition", ToJsonVector(at)},
                                                    {"KilledByUserId", killer ? killer->userId : std::string("-1")},
                                                    {"WeaponId", weaponId}});
    deadPlayer->isAliveOnServer = false;
}

void PartyManager::EmitReportGameOver(bool isTechnicalGameOver) {
    // Offline, the method leaves before building a payload: nothing is sent or stored here, and
    // the player just sees the waiting view.
    if (GameManager::currentGamePlayingStatus == GamePlayingStatus::PlayingOffline) {
        base::Log::Info(kLog, "game over not reported while playing offline");
        if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(true, "Waiting for internet connection...", "");
        return;
    }
    base::Json data{{"RoomId", GameManager::RoomId()},
                    {"IsTechnicalGameOver", isTechnicalGameOver},
                    {"IsLevelCompleted", GameManager::isLevelCompleted}};
    const bool story = GameManager::currentGameMode() == GameMode::StoryMode;
    const bool botMatch = GameManager::isCurrentGameTeamDeathMatch() && GameManager::currentGameHasBotPlayer;
    // Only story matches and team matches with bots attach the state of each player; other matches
    // send just the three base fields. The level must still exist, otherwise "UsersState" is left
    // out entirely.
    if ((story || botMatch) && LevelManager::instance) {
        base::Json states = base::Json::object();
        for (const auto& player : LevelManager::instance->playerControllers) {
            // States are keyed by user id, so two controllers sharing an id would leave only the
            // later one's state. Empty references are skipped.
            if (player) states[player->userId] = player->GetPlayerStateJSON();
        }
        data["UsersState"] = std::move(states);
    }
    if (botMatch) {
        // Scores are read afresh from the level into the shared field before sending: 12 against 9
        // becomes {"0": 12, "1": 9}. Without a death match level, the scores stored last are sent
        // instead.
        if (const auto team = LevelManager::instanceDeathMatch()) {
            currentTeamScoreData = base::Json{{"0", team->team0Score}, {"1", team->team1Score}};
        }
        data["TeamScores"] = currentTeamScoreData;
        // Nested under the bot match test, so a mineral hunt without bots sends no point table
        // from here.
        if (GameManager::currentGameMode() == GameMode::MineralHuntMode) data["MineralPoints"] = currentMineralPointsData;
    }
    Emit(EventName::REPORT_GAME_OVER, data);
}

}  // namespace game
