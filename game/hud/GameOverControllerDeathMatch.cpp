/*
 * Turns the match records kept by PartyManager into the team result screen, then plays it as a
 * timed sequence. OnStart runs three stages in a fixed order: SetupScore splits and ranks the
 * records, picks the title and the best player and fills the score rows; SetupStage spawns the
 * characters in their dissolved state; Reveal brings everything on step by step. The stages hand
 * data on through myTeam, mvpPlayerData, previewPlayers and the two panel positions, so none may
 * run before the one that fills its input. ForTesting replays only the last stage, and
 * OnContiuneButton leaves for the home scene.
 */
#include <game/hud/GameOverControllerDeathMatch.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/DBPlayerInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/RateUsPopup.h>
#include <game/hud/ScoreBoardItem.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/GameRequestPopup.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/ui/Pointer.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "gameover";

/// Best first, ties kept in record order, so every client and every rerun agree.
void Rank(std::vector<base::Json>& team, bool mineralHunt) {
    // Both comparators are three-way: a negative result puts `a` ahead. Equal records give 0 and
    // must compare false in both directions, so the test has to stay `< 0`; with `<= 0` the order
    // would no longer be strict, which std::stable_sort requires.
    std::stable_sort(team.begin(), team.end(), [mineralHunt](const base::Json& a, const base::Json& b) {
        return (mineralHunt ? ExtentionMethods::ComparisonMineralHuntData(a, b) : ExtentionMethods::ComparisonDeathMatchData(a, b)) < 0;
    });
}

void SetScale(const engine::Ref<engine::SceneObject>& object, glm::vec3 scale) {
    if (object) object->GetTransform().SetLocalScale(scale);
}

void SetLabel(const engine::Ref<ui::Label>& label, std::string text, engine::Color colour) {
    if (!label) return;
    label->SetText(std::move(text));
    label->SetColor(colour);
}

/// One score row from `prefab` under `parent`, filled from the record.
engine::Ref<ScoreBoardItem> AddRow(const engine::Ref<engine::SceneObject>& prefab, const engine::Ref<engine::SceneObject>& parent,
                                   const base::Json& record, const engine::Ref<engine::SpriteAsset>& background) {
    // Returns an empty reference when there is no prefab or no parent, so callers must test the
    // result. A cloned row without a ScoreBoardItem also gives an empty reference, but that row
    // stays active under the parent, just not filled in.
    if (!prefab || !parent) return {};
    const engine::Ref<engine::SceneObject> row = engine::Clone(prefab, parent);
    row->SetActive(true);
    // An empty background keeps the sprite the prefab came with; the full score board relies on
    // this by passing `{}`.
    if (background) {
        if (const auto image = row->Get<ui::Image>()) image->SetSprite(engine::SpriteOf(background));
    }
    const engine::Ref<ScoreBoardItem> item = row->FindInChildren<ScoreBoardItem>(true);
    if (item) item->SetupUI(record, GameManager::currentGameMode());
    return item;
}

}  // namespace

// The strings are the names the archive sees, odd spellings included, so renaming a member is
// separate from renaming its key. myTeam, opponentTeam, previewPlayers, mvpPlayerData and the two
// panel positions are left out because they are worked out again on each run of the scene.
void GameOverControllerDeathMatch::Serialize(engine::Archive& a) {
    a.Field("scorePopupViewCamera", scorePopupViewCamera);
    a.Field("mvpCamera", mvpCamera);
    a.Field("profileImagePanel", profileImagePanel);
    a.Field("playerName", playerName);
    a.Field("totalKill", totalKill);
    a.Field("totalDeath", totalDeath);
    a.Field("mineralCount", mineralCount);
    a.Field("mvpObject", mvpObject);
    a.Field("mineralGameObject", mineralGameObject);
    a.Field("playerPositions", playerPositions);
    a.Field("popupBGImage", popupBGImage);
    a.Field("blueColor", blueColor);
    a.Field("redColor", redColor);
    a.Field("titleImage", titleImage);
    a.Field("winSprite", winSprite);
    a.Field("lossSprite", lossSprite);
    a.Field("drawSprite", drawSprite);
    a.Field("technicalWinObject", technicalWinObject);
    a.Field("team1Score", team1Score);
    a.Field("MyTeamName", MyTeamName);
    a.Field("OppTeamName", OppTeamName);
    a.Field("team1Content", team1Content);
    a.Field("blueTeamPrefab", blueTeamPrefab);
    a.Field("myTeamWinnerObj", myTeamWinnerObj);
    a.Field("oppTeamWinnerObj", oppTeamWinnerObj);
    a.Field("team2Score", team2Score);
    a.Field("team2Content", team2Content);
    a.Field("redTeamPrefab", redTeamPrefab);
    a.Field("BGMusicSource", BGMusicSource);
    a.Field("scorePopup", scorePopup);
    a.Field("mineralModeGameObject", mineralModeGameObject);
    a.Field("MyTeamRect", MyTeamRect);
    a.Field("OppTeamRect", OppTeamRect);
    a.Field("MyTeamBg", MyTeamBg);
    a.Field("OppTeamBg", OppTeamBg);
    a.Field("blueRowBg", blueRowBg);
    a.Field("redRowBg", redRowBg);
    a.Field("bgPositionBasedOnPlayer", bgPositionBasedOnPlayer);
    a.Field("Score_BG", Score_BG);
    a.Field("Score_Team1Score", Score_Team1Score);
    a.Field("Score_Team2Score", Score_Team2Score);
    a.Field("Score_team1Content", Score_team1Content);
    a.Field("Score_team2Content", Score_team2Content);
    a.Field("Score_blueTeamPrefab", Score_blueTeamPrefab);
    a.Field("Score_redTeamPrefab", Score_redTeamPrefab);
    a.Field("scoreBoardPopup", scoreBoardPopup);
    a.Field("swooshClip", swooshClip);
    a.Method("OnContiuneButton", &GameOverControllerDeathMatch::OnContiuneButton);
    a.Method("ForTesting", &GameOverControllerDeathMatch::ForTesting);
}

// The order at the end matters: SetupStage needs the ranked team and the MVP from SetupScore, and
// Reveal needs the spawned previews. The clock scale is shared state, so it is put back to 1
// before anything here is timed.
void GameOverControllerDeathMatch::OnStart() {
    engine::Clock::Current().SetScale(1);
    // A matchmaking wait popup left open by the match must not cover the results.
    if (GameRequestPopup::instance) GameRequestPopup::instance->SetRequestGamePopup(false, "Please Wait...");
    ui::Pointer::SetCursorVisible(true);
    ui::Pointer::SetCursorLock(ui::Pointer::CursorLock::None);
    GameManager::HomeSceneVisitCount(GameManager::HomeSceneVisitCount() + 1);
    if (BGMusicSource) BGMusicSource->SetMuted(!GameManager::isBGMusic());
    const engine::Ref<PartyManager> party = PartyManager::instance;
    // Without a PartyManager the setup still runs, on an empty array and an empty object: both
    // teams stay empty, no MVP is chosen and no character is spawned.
    SetupScore(party ? party->currentPlayerData : base::Json::array(), party ? party->currentTeamScoreData : base::Json::object());
    SetupStage();
    StartRoutine(Reveal());
}

void GameOverControllerDeathMatch::OnDestroyed() {
    // The continue button stops input for this scene only.
    ui::Pointer::SetInputEnabled(true);
    previewPlayers.clear();
}

void GameOverControllerDeathMatch::SetupScore(const base::Json& players, const base::Json& teamScores) {
    if (myTeamWinnerObj) myTeamWinnerObj->SetActive(false);
    if (oppTeamWinnerObj) oppTeamWinnerObj->SetActive(false);
    const GameMode mode = GameManager::currentGameMode();
    const bool mineralHunt = mode == GameMode::MineralHuntMode;
    for (const auto& object : mineralModeGameObject) {
        if (object) object->SetActive(mineralHunt);
    }

    // The lists are rebuilt from copies of the records. That lets the IsMvp mark be written
    // further down without touching the data PartyManager holds.
    myTeam.clear();
    opponentTeam.clear();
    if (players.is_array()) {
        for (const base::Json& record : players) {
            if (!record.is_object()) continue;
            (base::json::GetInt64(record, "TeamId") == GameManager::MyTeamId ? myTeam : opponentTeam).push_back(record);
        }
    }
    Rank(myTeam, mineralHunt);
    Rank(opponentTeam, mineralHunt);

    // The larger team decides how far both panels sit from the centre. With 3 and 5 members
    // `largest` is 5 and entry 4 of the table is asked for; with two empty teams the index is held
    // at 0 instead of -1. The opponents get the mirrored x, and each panel keeps its own y. Reveal
    // moves the panels there later.
    const int largest = static_cast<int>(std::max(myTeam.size(), opponentTeam.size()));
    const float x = bgPositionBasedOnPlayer.empty() ? 0.0f : ExtentionMethods::GetClamp(bgPositionBasedOnPlayer, std::max(largest - 1, 0));
    myTeamPos = {x, MyTeamRect ? MyTeamRect->AnchoredPosition().y : 0.0f};
    oppTeamPos = {-x, OppTeamRect ? OppTeamRect->AnchoredPosition().y : 0.0f};

    // Team 0 is blue and any other id counts as red. The scores are keyed by team id as text, so a
    // player of team 1 reads "1" as the own score and "0" as the other one. Colours, prefabs and
    // mirroring below follow the same flag.
    const bool ownBlue = GameManager::MyTeamId == 0;
    const std::int64_t ownScore = base::json::GetInt64(teamScores, ownBlue ? "0" : "1");
    const std::int64_t otherScore = base::json::GetInt64(teamScores, ownBlue ? "1" : "0");
    if (team1Score) team1Score->SetText(ScoreBoardItem::CountText(ownScore));
    if (team2Score) team2Score->SetText(ScoreBoardItem::CountText(otherScore));
    base::Log::Info(kLog, "GameOver setup currentTeamScoreData : " + teamScores.dump() + " myTeamScore : " +
                              std::to_string(ownScore) + " otherScore : " + std::to_string(otherScore));
    if (technicalWinObject) technicalWinObject->SetActive(GameManager::winType == WinType::TechnicalWin);

    // Title, most valuable player and the analytics of the result. An empty team has no best
    // player: the other team's best stands in, and with both empty there is none.
    const base::Json* ownBest = myTeam.empty() ? nullptr : &myTeam.front();
    // These pointers reach into the ranked vectors, so the vectors must not be resized or sorted
    // again until the chosen record has been copied into mvpPlayerData.
    const base::Json* otherBest = opponentTeam.empty() ? nullptr : &opponentTeam.front();
    engine::Ref<engine::SpriteAsset> title;
    std::string suffix;
    const base::Json* mvp = nullptr;
    // Matching the winning team is not enough; the win type must be one of the two real wins as
    // well. The branches are tried in the order win, draw, loss, so a win type outside the three
    // named here ends as a loss even when MyTeamId equals winTeam.
    const bool won = GameManager::MyTeamId == GameManager::winTeam &&
                     (GameManager::winType == WinType::HighestKillWin || GameManager::winType == WinType::TechnicalWin);
    if (won) {
        title = winSprite;
        suffix = "_End_Win";
        mvp = ownBest ? ownBest : otherBest;
    } else if (GameManager::winType == WinType::Draw) {
        title = drawSprite;
        suffix = "_End_Draw";
        // In a draw the two best players are compared by the rule of the mode. The own one is
        // taken only on a negative result or when the other team is empty; a result of 0 selects
        // the other team's best. If only the own team is empty, `ownFirst` is false and the other
        // best is used.
        const bool ownFirst = ownBest && otherBest &&
                              (mineralHunt ? ExtentionMethods::ComparisonMineralHuntData(*ownBest, *otherBest)
                                           : ExtentionMethods::ComparisonDeathMatchData(*ownBest, *otherBest)) < 0;
        mvp = ownFirst || !otherBest ? ownBest : otherBest;
    } else {
        title = lossSprite;
        suffix = "_End_Loose";
        mvp = otherBest ? otherBest : ownBest;
    }
    if (titleImage && title) titleImage->SetSprite(engine::SpriteOf(title));
    GameManager::ReportEvent(std::string(EnumName(mode)) + suffix, std::to_string(ownScore));
    // Null means there is no MVP; SetupStage and Reveal both test for it.
    mvpPlayerData = base::Json();
    if (mvp != nullptr) {
        const std::string mvpId = base::json::GetValueText(*mvp, "UserId");
        // The mark is set on the listed records as well as on the copy, because score rows are
        // built from the lists and the stage from mvpPlayerData. It therefore has to happen before
        // the first AddRow call.
        for (auto* team : {&myTeam, &opponentTeam}) {
            for (base::Json& record : *team) {
                if (base::json::GetValueText(record, "UserId") == mvpId) record["IsMvp"] = true;
            }
        }
        mvpPlayerData = *mvp;
        mvpPlayerData["IsMvp"] = true;
    }

    // Sides by the own team's colour.
    SetScale(popupBGImage, ownBlue ? glm::vec3(-1, 1, 1) : glm::vec3(1, 1, 1));
    const engine::Color own = ownBlue ? blueColor : redColor, other = ownBlue ? redColor : blueColor;
    if (team1Score) team1Score->SetColor(own);
    if (team2Score) team2Score->SetColor(other);
    if (MyTeamBg) MyTeamBg->SetColor(own);
    if (OppTeamBg) OppTeamBg->SetColor(other);
    SetLabel(MyTeamName, ownBlue ? "BLUE TEAM >>>" : "RED TEAM >>>", own);
    SetLabel(OppTeamName, ownBlue ? "<<< RED TEAM" : "<<< BLUE TEAM ", other);
    const auto ownPrefab = ownBlue ? blueTeamPrefab : redTeamPrefab, otherPrefab = ownBlue ? redTeamPrefab : blueTeamPrefab;
    const auto ownBg = ownBlue ? blueRowBg : redRowBg, otherBg = ownBlue ? redRowBg : blueRowBg;
    // Deaths are not shown in a mineral hunt. The parent of the count label is switched off, not
    // just the label, so whatever else sits under that parent disappears with it.
    const auto hideDeaths = [mineralHunt](const engine::Ref<ScoreBoardItem>& row) {
        if (!mineralHunt || !row || !row->deathCount) return;
        if (const auto parent = row->deathCount->Owner()->GetTransform().Parent()) parent->SetActive(false);
    };
    // The own rows are added from worst to best and the opponents' from best to worst. An own
    // ranking of A, B, C becomes the child order C, B, A, while the other side stays A, B, C.
    for (auto record = myTeam.rbegin(); record != myTeam.rend(); ++record) hideDeaths(AddRow(ownPrefab, team1Content, *record, ownBg));
    for (const base::Json& record : opponentTeam) hideDeaths(AddRow(otherPrefab, team2Content, record, otherBg));

    // The match XP, granted and uploaded before anything is shown.
    GameData::intance().GainPlayerLevelXP(GameManager::currentGameRewaredXP, true);

    // The full score board: the other mirror, best first on both sides.
    if (Score_Team1Score && team1Score) Score_Team1Score->SetText(team1Score->Text());
    // The text is copied from the label filled above, so the scores must be set before this point.
    if (Score_Team2Score && team2Score) Score_Team2Score->SetText(team2Score->Text());
    SetScale(Score_BG, ownBlue ? glm::vec3(1, 1, 1) : glm::vec3(-1, 1, 1));
    if (Score_Team1Score) Score_Team1Score->SetColor(own);
    if (Score_Team2Score) Score_Team2Score->SetColor(other);
    for (const base::Json& record : myTeam) (void)AddRow(ownBlue ? Score_blueTeamPrefab : Score_redTeamPrefab, Score_team1Content, record, {});
    for (const base::Json& record : opponentTeam) (void)AddRow(ownBlue ? Score_redTeamPrefab : Score_blueTeamPrefab, Score_team2Content, record, {});
}

engine::Ref<PreviewPlayerController> GameOverControllerDeathMatch::Spawn(const base::Json& record, std::size_t anchor) {
    if (playerPositions.empty()) return {};
    // Members beyond the last anchor share it: with 4 positions, member index 5 is placed at index
    // 3. The early return for an empty list also keeps `size() - 1` from wrapping round to a huge
    // value.
    const engine::Ref<engine::SceneObject> place =
        ExtentionMethods::GetClamp(playerPositions, static_cast<int>(std::min<std::size_t>(anchor, playerPositions.size() - 1)));
    const base::Json look = GameData::intance().ValidatePlayerData(base::json::GetObject(record, "PlayerData"), false);
    const engine::Ref<PreviewPlayerController> preview =
        PreviewPlayerController::Create(base::json::GetValueText(look, "currentPlayerId"), place);
    if (!preview) return {};
    preview->ShowLook(look, "deathMatchWeapon");
    preview->DissolvePlayer(true, 0.3f);
    // The order of this list is part of the contract: Reveal treats the front entry as the MVP
    // when there is one, and the rest as the team. A preview that could not be created is not
    // added.
    previewPlayers.push_back(preview);
    return preview;
}

// The MVP has to be spawned before the team so that it comes first in previewPlayers. An MVP from
// the own team is spawned twice, once alone for the opening and once as an ordinary member for the
// team line-up.
void GameOverControllerDeathMatch::SetupStage() {
    if (!mvpPlayerData.is_null()) {
        (void)Spawn(mvpPlayerData, 0);
        if (playerName) playerName->SetText(base::json::GetValueText(mvpPlayerData, "Name"));
        if (profileImagePanel) profileImagePanel->Setup(mvpPlayerData);
        if (totalKill) totalKill->SetText(std::to_string(base::json::GetInt64(mvpPlayerData, "EnemyKill")));
        if (totalDeath) totalDeath->SetText(std::to_string(base::json::GetInt64(mvpPlayerData, "DeathCount")));
        const bool mineralHunt = GameManager::currentGameMode() == GameMode::MineralHuntMode;
        if (mineralGameObject) mineralGameObject->SetActive(mineralHunt);
        if (mineralHunt && mineralCount) {
            const base::Json& ids = base::json::GetArray(mvpPlayerData, "MineralPointIds");
            mineralCount->SetText(std::to_string(ids.size()));
        }
    }
    if (mvpObject) mvpObject->SetToClosePos();
    // The MVP leaves the stage before the team is shown, so the first member shares its anchor.
    for (std::size_t i = 0; i < myTeam.size(); ++i) (void)Spawn(myTeam[i], i);
}

engine::Routine GameOverControllerDeathMatch::Reveal() {
    // The scene can be destroyed during any wait. This reference is tested after each `co_await`,
    // before a member is touched; a new wait needs the same test. Counting the waits, the MVP
    // appears after about 1 second, the team after 7.15 and the winner banner after 7.65.
    const engine::Ref<GameOverControllerDeathMatch> self(this);
    co_await engine::Seconds(1);
    if (!self) co_return;
    const engine::Ref<PreviewPlayerController> mvp =
        !mvpPlayerData.is_null() && !previewPlayers.empty() ? previewPlayers.front() : engine::Ref<PreviewPlayerController>();
    if (mvp) {
        if (mvpCamera && mvp->clothManager) mvpCamera->follow = mvp->clothManager->headGear.rootBone;
        mvp->DissolvePlayer(false, 0.1f);
        mvp->ResetPlayerPosition();
    }
    // The loading view stays up through the first second and goes only once the MVP is placed and
    // the camera has its target, so the preparation is not seen.
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(false, "", "");
    if (mvp) {
        if (const auto agent = GameData::intance().GetPlayerInfoById(mvp->playerId)) mvp->PlayEmoteAnimation(agent->mvpEmote, 0);
    }
    if (mvpObject) mvpObject->Open();
    co_await engine::Seconds(5);
    if (!self) co_return;
    const engine::Ref<AnimCanvasGroupPopup> fade = GeneralFunction::intance ? GeneralFunction::intance->FadePopup : engine::Ref<AnimCanvasGroupPopup>();
    if (fade) fade->Open();
    co_await engine::Seconds(0.65);
    if (!self) co_return;
    // The MVP and its panel are switched off 0.65 seconds after the fade starts to open, and the
    // fade closes half a second later, so the swap to the team happens behind it.
    if (mvp) mvp->Owner()->SetActive(false);
    if (mvpObject) mvpObject->Owner()->SetActive(false);
    co_await engine::Seconds(0.5);
    if (!self) co_return;
    if (fade) fade->Close();
    // Starts at 1 when there is an MVP, since entry 0 was just hidden, and at 0 otherwise, so that
    // the first member is not left out.
    for (std::size_t i = mvp ? 1 : 0; i < previewPlayers.size(); ++i) {
        if (!previewPlayers[i]) continue;
        previewPlayers[i]->ResetPlayerPosition();
        previewPlayers[i]->DissolvePlayer(false, 0.3f);
    }
    if (scorePopupViewCamera) scorePopupViewCamera->Owner()->SetActive(true);
    GameManager::PlaySFXSound(engine::ClipOf(swooshClip), 1);
    if (scorePopup) scorePopup->Open();
    if (MyTeamRect) engine::Tweens::Start(engine::Tweens::MoveAnchored(MyTeamRect, glm::vec3(myTeamPos, 0), 0.5f).WithEase(engine::Ease::InOutQuad));
    if (OppTeamRect) engine::Tweens::Start(engine::Tweens::MoveAnchored(OppTeamRect, glm::vec3(oppTeamPos, 0), 0.5f).WithEase(engine::Ease::InOutQuad));
    co_await engine::Seconds(0.5);
    if (!self) co_return;
    // A draw has no banner and skips the extra 0.3 seconds too. The banner is scaled to 0 before
    // it is activated; the other way round it could show at full size before the tween begins.
    if (GameManager::winType == WinType::HighestKillWin || GameManager::winType == WinType::TechnicalWin) {
        const engine::Ref<engine::SceneObject> banner = GameManager::MyTeamId == GameManager::winTeam ? myTeamWinnerObj : oppTeamWinnerObj;
        if (banner) {
            banner->GetTransform().SetLocalScale(glm::vec3(0.0f));
            banner->SetActive(true);
            engine::Tweens::Start(engine::Tweens::Scale(banner, glm::vec3(1.0f), 0.3f));
        }
        co_await engine::Seconds(0.3);
        if (!self) co_return;
    }
    if (GameManager::MyTeamId == GameManager::winTeam) RateUsPopup::ShowAtGameOverWhenDue();
    base::Log::Info(kLog, "team result shown");
}

// Puts the stage back to its starting look and runs Reveal again. SetupScore is deliberately not
// called, as it would add the rows a second time and grant the match XP again. The tweens and
// dissolves here take at most 0.5 seconds and so end within Reveal's first wait.
void GameOverControllerDeathMatch::ForTesting() {
    if (scorePopup) scorePopup->Close();
    if (mvpObject) mvpObject->Owner()->SetActive(true);
    if (!previewPlayers.empty() && previewPlayers.front()) previewPlayers.front()->Owner()->SetActive(true);
    if (mvpObject) mvpObject->Close();
    for (const auto& preview : previewPlayers) {
        if (preview) preview->DissolvePlayer(true, 0.3f);
    }
    if (MyTeamRect) engine::Tweens::Start(engine::Tweens::MoveAnchored(MyTeamRect, glm::vec3(-2800, 30, 0), 0.5f).WithEase(engine::Ease::InOutQuad));
    if (OppTeamRect) engine::Tweens::Start(engine::Tweens::MoveAnchored(OppTeamRect, glm::vec3(2800, 190, 0), 0.5f).WithEase(engine::Ease::InOutQuad));
    if (scorePopupViewCamera) scorePopupViewCamera->Owner()->SetActive(false);
    // The running sequence must be stopped before the new one starts, or two of them would drive
    // the same objects.
    StopAllRoutines();
    StartRoutine(Reveal());
}

// Input goes off first so that a second press cannot start another load; OnDestroyed turns it on
// again. Any mode other than DeathMatch takes the mineral hunt switch for the interstitial.
void GameOverControllerDeathMatch::OnContiuneButton() {
    ui::Pointer::SetInputEnabled(false);
    GameManager::canShowInterstitial = GameManager::currentGameMode() == GameMode::DeathMatch
                                           ? GameManager::isShowAdsOnGameoverDeathMatch
                                           : GameManager::isShowAdsOnGameoverMineralHunt;
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
        GeneralFunction::intance->LoadHomeScene("GameOverPlayerAnimation - OnContiuneButton");
    }
}

}  // namespace game
