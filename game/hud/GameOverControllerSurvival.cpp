/*
 * Shows the survival result from the player records PartyManager holds. OnStart resets the clock
 * and cursor, subscribes to sound setting changes and has UpdateUI fill the rank and the team
 * rows; the loading view is taken away only after that, so the unfilled screen stays covered.
 * OnDestroyed ends the subscription, and OnContiuneButton loads the home scene.
 */
#include <game/hud/GameOverControllerSurvival.h>

#include <game/core/GameManager.h>
#include <game/home/SettingScreen.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/GameRequestPopup.h>

#include <engine/core/Clock.h>
#include <engine/ui/Pointer.h>

namespace game {

void GameOverControllerSurvival::Serialize(engine::Archive& a) {
    a.Field("playerObjectList", playerObjectList);
    a.Field("rankLbl", rankLbl);
    a.Field("BGMusicSource", BGMusicSource);
    a.Method("OnContiuneButton", &GameOverControllerSurvival::OnContiuneButton);
}

void GameOverControllerSurvival::OnStart() {
    engine::Clock::Current().SetScale(1);
    // A matchmaking wait popup left open by the match must not cover the results.
    if (GameRequestPopup::instance) GameRequestPopup::instance->SetRequestGamePopup(false, "Please Wait...");
    SettingScreen::Follow(SoundSettingAction(engine::Ref<GameOverControllerSurvival>(this), &GameOverControllerSurvival::OnSoundSettingChange));
    ui::Pointer::SetCursorVisible(true);
    ui::Pointer::SetCursorLock(ui::Pointer::CursorLock::None);
    UpdateUI();
    GameManager::HomeSceneVisitCount(GameManager::HomeSceneVisitCount() + 1);
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(false, "", "");
}

void GameOverControllerSurvival::OnDestroyed() {
    // The action is built again from the same object and method as in OnStart, so the two must
    // stay the same pair for the subscription to be found.
    SettingScreen::Unfollow(SoundSettingAction(engine::Ref<GameOverControllerSurvival>(this), &GameOverControllerSurvival::OnSoundSettingChange));
}

void GameOverControllerSurvival::OnSoundSettingChange() {
    if (BGMusicSource) BGMusicSource->SetMuted(!GameManager::isBGMusic());
}

void GameOverControllerSurvival::UpdateUI() {
    // A local copy, which must live until the end of the method because `own` points into it.
    base::Json players = PartyManager::instance ? PartyManager::instance->currentPlayerData : base::Json::array();
    if (!players.is_array()) players = base::Json::array();
    std::vector<base::Json> team;
    const base::Json* own = nullptr;
    for (const base::Json& record : players) {
        if (!record.is_object()) continue;
        const bool mine = base::json::GetValueText(record, "UserId") == GameManager::UserId();
        if (mine) own = &record;
        if (base::json::GetInt64(record, "TeamId") != GameManager::MyTeamId) continue;
        // The own record goes to the front whatever its place in the input: B, own, C becomes own,
        // B, C. The others keep their order.
        if (mine) {
            team.insert(team.begin(), record);
        } else {
            team.push_back(record);
        }
    }
    // Rows past the end of the team receive a null record, so every assigned row is set up on each
    // call.
    for (std::size_t i = 0; i < playerObjectList.size(); ++i) {
        if (playerObjectList[i]) playerObjectList[i]->setup(i < team.size() ? team[i] : base::Json());
    }
    // Without an own record the rank falls back to SurvivalModeMaximumMemberInTeam.
    const std::int64_t rank = own ? base::json::GetInt64(*own, "Rank") : GameManager::SurvivalModeMaximumMemberInTeam;
    if (rankLbl) {
        rankLbl->SetText("<size=250%><color=yellow>#" + std::to_string(rank) + "</color><size=150%>/" +
                         std::to_string(GameManager::TotalActualPlayerCount) + "</size></size>\nSurvival Mode");
    }
}

void GameOverControllerSurvival::OnContiuneButton() {
    if (!GeneralFunction::intance) return;
    GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
    GeneralFunction::intance->LoadHomeScene("GameOverControllerServival - OnContiuneButton");
}

}  // namespace game
