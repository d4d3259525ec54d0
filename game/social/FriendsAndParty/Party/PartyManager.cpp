#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <game/core/GameManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebSeviceData.h>

#include <base/Log.h>

namespace game {

namespace {

constexpr std::string_view kTutorialScene = "TutorialLevel";

void Rejoin(const char* flow) {
    if (!GeneralFunction::intance) return;
    PartyManager::isRejoingGame = true;
    base::Log::Info("game.social", std::string("Rejoin requested: ") + flow);
    GeneralFunction::intance->EmitSocketEvent(EventName::REJOIN_GAME, base::Json{{"RoomId", GameManager::RoomId()}},
                                              [](const ServiceResponse&) { PartyManager::isRejoingGame = false; });
}

}  // namespace

void PartyManager::OnCreate() {
    if (!instance) instance = engine::Ref<PartyManager>(this);
}

void PartyManager::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void PartyManager::OnPartyUpdateData(SocketEvent& event) {
    const base::Json& data = event.data;
    GameManager::currentGameMode(static_cast<GameMode>(base::json::GetInt(data, "CurrentGameMode", 0)));
    GameManager::StoryModeHumanLevelIndex = base::json::GetInt64(data, "StorymodeHumanLevel", 0);
    GameManager::DeathMatchMapIndex = base::json::GetInt64(data, "DeathMatchMapIndex", 0);
    GameManager::SurvivalModeMapIndex = base::json::GetInt64(data, "SurvivalModeMapIndex", 0);
    GameManager::PartyHostUserId(base::json::GetValueText(data, "PartyHostUserId"));
    GameManager::PartyPlayersJson(base::json::GetArray(data, "PartyPlayers"));
}

void PartyManager::OnMatchMatchingStatusChange(SocketEvent& event) {
    const int status = base::json::GetInt(event.data, "Status", -1);
    if (status >= -1 && status <= 4) GameManager::currentMatchMatchingStatus = static_cast<MatchMatchingStatus>(status);
}

void PartyManager::EmitRejoinGameForDeathMatchAndMineralHunt() { Rejoin("team match"); }
void PartyManager::EmitRejoinGameForStoryMode() { Rejoin("story match"); }
void PartyManager::EmitRejoinGameForDeathMatchAndMineralHuntWithBot() { Rejoin("bot match"); }

void PartyManager::EmitLeaveGame(bool isLeft) {
    if (GeneralFunction::intance) {
        GeneralFunction::intance->EmitSocketEvent(
            EventName::LEAVE_GAME,
            base::Json{{"RoomId", GameManager::RoomId()}, {"IsLeft", isLeft}, {"IsSpectator", GameManager::useSpectatorMode}});
    }
    GameManager::currentMatchMatchingStatus = MatchMatchingStatus::None;
    GameManager::RoomId("NONE");
}

void PartyManager::StartTutorialLevel() {
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    if (session) session->SetLoadingView(true, "Loading...", "");
    GameManager::isTutorialOn = true;
    if (session && session->socketIo && session->socketIo->IsConnected()) session->StopSocket();
    // The tutorial room is made by the room service once the multiplayer layer exists; until
    // then its level scene is loaded directly.
    if (session) session->LoadSceneByName(std::string(kTutorialScene), 0.1f);
}

}  // namespace game
