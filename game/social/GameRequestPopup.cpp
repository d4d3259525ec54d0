/*
 * Runs the popup shown between a match request and the match. SetRequestGamePopup opens it with
 * texts for the current mode or closes it, while UpdatePlayerCountUI sets the queue line
 * separately. ShowMatchfoundScreen swaps the loading view for the versus view, built from the
 * records PartyManager keeps and from GameManager::MyTeamId. It does not open the popup itself, so
 * SetRequestGamePopup has to come first, and a further opening call hides the versus view again.
 * ShowHints runs beside this as an endless routine.
 */
#include <game/social/GameRequestPopup.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Texture.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <array>

namespace game {

namespace {

constexpr std::string_view kLog = "game.social";
constexpr float kSlideSeconds = 0.2f;

/// Slot positions of a team column by team size (1 to 5); the opponents' column mirrors x.
constexpr std::array<std::array<glm::vec2, 5>, 5> kOwnColumn{{
    {{{0, 0}}},
    {{{0, 160}, {0, -160}}},
    {{{0, 0}, {-300, 160}, {-300, -160}}},
    {{{0, 0}, {-300, 300}, {-300, 0}, {-300, -300}}},
    {{{0, 160}, {0, -160}, {-300, 300}, {-300, 0}, {-300, -300}}},
}};

// The row is picked by team size and the slot is held inside it, since shorter rows are padded
// with (0, 0). For a team of three, slot 1 gives (-300, 160) in the own column and (300, 160) in
// the opponents'. A size of 0 is read as 1.
glm::vec2 SlotPosition(std::size_t teamSize, std::size_t slot, bool ownColumn) {
    // Team sizes stay at five or fewer; a larger team reuses the five-player layout.
    const std::size_t size = std::clamp<std::size_t>(teamSize, 1, kOwnColumn.size());
    glm::vec2 at = kOwnColumn[size - 1][std::min(slot, size - 1)];
    if (!ownColumn) at.x = -at.x;
    return at;
}

void MuteHubMusic(bool muted) {
    if (HomeScene::instance && HomeScene::instance->BGMusicSource) HomeScene::instance->BGMusicSource->SetMuted(muted);
}

/// Fills one versus slot with a player's record.
void FillSlot(const engine::Ref<engine::SceneObject>& slot, const base::Json& record, const engine::Ref<engine::SpriteAsset>& sprite,
              glm::vec2 position) {
    // The slot must not be null; its image, rect, label and avatar panel are skipped when absent.
    // ShowMatchfoundScreen hides the slots beforehand, so it has to be activated here.
    slot->SetActive(true);
    if (const auto image = slot->Get<ui::Image>()) image->SetSprite(engine::SpriteOf(sprite));
    if (const auto rect = slot->Get<ui::Rect>()) rect->SetAnchoredPosition(position);
    if (const auto name = slot->FindInChildren<ui::Label>(true)) name->SetText(base::json::GetValueText(record, "Name"));
    if (const auto avatar = slot->FindInChildren<ProfileImagePanel>(true)) avatar->Setup(record);
}

}  // namespace

void GameRequestPopup::Serialize(engine::Archive& archive) {
    // `primary_` is not listed because OnCreate decides it. The quoted keys must stay as they are,
    // odd spellings included.
    archive.Field("gameRequestPopup", gameRequestPopup);
    archive.Field("gameRequestCancel", gameRequestCancel);
    archive.Field("GameModeTxt", GameModeTxt);
    archive.Field("headerText", headerText);
    archive.Field("infoText", infoText);
    archive.Field("levelText", levelText);
    archive.Field("welcomeWriteup", welcomeWriteup);
    archive.Field("welcomeMessage", welcomeMessage);
    archive.Field("MatchMakingLoading", MatchMakingLoading);
    archive.Field("welcomScreen", welcomScreen);
    archive.Field("bgImageObject", bgImageObject);
    archive.Field("team1Content", team1Content);
    archive.Field("team2Content", team2Content);
    archive.Field("vsImg", vsImg);
    archive.Field("team1Objects", team1Objects);
    archive.Field("team2Objects", team2Objects);
    archive.Field("team1Sprite", team1Sprite);
    archive.Field("team2Sprite", team2Sprite);
    archive.Field("MatchFoundClip", MatchFoundClip);
    archive.Field("myAudioSource", myAudioSource);
    archive.Field("hintArea", hintArea);
    archive.Field("hintText", hintText);
    archive.Method("OnCancleRequest", &GameRequestPopup::OnCancleRequest);
}

void GameRequestPopup::OnCreate() {
    // A later copy returns with `primary_` false, which keeps it from starting a second hint loop
    // in OnStart.
    if (instance) return;
    instance = engine::Ref<GameRequestPopup>(this);
    primary_ = true;
}

void GameRequestPopup::OnStart() {
    if (primary_) StartRoutine(ShowHints());
}

void GameRequestPopup::SetRequestGamePopup(bool isShowPopup, std::string_view msg, bool showCancelRequest, bool cancelEnable) {
    base::Log::Info(kLog, "GameRequestPopup " + std::string(isShowPopup ? "open" : "close") + " : " + std::string(msg));
    if (!isShowPopup) {
        if (myAudioSource) myAudioSource->SetEnabled(false);
        if (gameRequestPopup) gameRequestPopup->Close();
        if (welcomScreen) welcomScreen->SetActive(false);
        if (MatchMakingLoading) MatchMakingLoading->SetActive(false);
        return;
    }
    // Both views are hidden first, so a versus screen from an earlier match cannot stay up; the
    // loading view comes back at the end, once the texts are set.
    if (welcomScreen) welcomScreen->SetActive(false);
    if (MatchMakingLoading) MatchMakingLoading->SetActive(false);
    // A call while the popup is open refreshes the button and texts without opening it again.
    if (gameRequestPopup && !gameRequestPopup->isOpen) gameRequestPopup->Open();
    if (gameRequestCancel) {
        // Visibility and use are separate, so the button can be shown but disabled. With the
        // default arguments it is hidden.
        gameRequestCancel->Owner()->SetActive(showCancelRequest);
        gameRequestCancel->SetInteractable(cancelEnable);
    }
    const GameData& data = GameData::intance();
    const auto mapLine = [&data] {
        const DeathMatchMap* map = data.currentDeathMatchMap();
        return "Battleground : " + (map != nullptr ? map->mapName : std::string());
    };
    const auto set = [](const engine::Ref<ui::Label>& label, const std::string& text) {
        if (label) label->SetText(text);
    };
    switch (GameManager::currentGameMode()) {
        case GameMode::StoryMode: {
            set(GameModeTxt, "Orvalen First Battle");
            set(headerText, "Hold tight!");
            const auto level = data.currentStoryLevel();
            set(levelText, level ? level->levelDetails : std::string());
            break;
        }
        case GameMode::DeathMatch:
            set(GameModeTxt, "Death Match");
            set(headerText, "Finding Your Best Match !!!");
            set(levelText, mapLine());
            break;
        case GameMode::MineralHuntMode:
            set(GameModeTxt, "Mineral Hunt");
            set(headerText, "Finding Your Best Match !!!");
            set(levelText, mapLine());
            break;
        case GameMode::SurvivalMode:
            set(GameModeTxt, "SURVIVAL MODE");
            set(headerText, "Finding Your Best Match !!!");
            break;
    }
    if (MatchMakingLoading) MatchMakingLoading->SetActive(true);
}

void GameRequestPopup::UpdatePlayerCountUI(std::int64_t /*count*/, bool isCustomRoom) {
    if (!infoText) return;
    // The custom room flag matters in the two team modes alone; story and survival have one fixed
    // text.
    switch (GameManager::currentGameMode()) {
        case GameMode::StoryMode:
            infoText->SetText("Mission is loading...");
            break;
        case GameMode::DeathMatch:
        case GameMode::MineralHuntMode:
            infoText->SetText(isCustomRoom ? "Game starting soon..."
                                           : "You are in queue. Please wait while we find the best match for you...");
            break;
        case GameMode::SurvivalMode:
            infoText->SetText("You are in queue. Please wait while we find the best match for you...");
            break;
    }
}

void GameRequestPopup::OnUpdateGameRequestGroup(SocketEvent& event) {
    // A missing or unreadable count becomes 0, which changes nothing on screen. Passing false for
    // the custom room gives team modes the queue text.
    const auto count = base::json::AsInt64(base::json::Has(event.data, "UserCount") ? event.data["UserCount"] : base::Json());
    UpdatePlayerCountUI(count.value_or(0), false);
}

void GameRequestPopup::ShowMatchfoundScreen(const std::string& message) {
    if (myAudioSource) myAudioSource->SetMuted(true);
    MuteHubMusic(true);
    // These point into PartyManager's record array and are not copies, so they hold just while
    // that array stays unchanged and must not be kept past this call.
    std::vector<const base::Json*> own;
    std::vector<const base::Json*> opponents;
    if (PartyManager::instance && PartyManager::instance->currentPlayerData.is_array()) {
        for (const base::Json& record : PartyManager::instance->currentPlayerData) {
            // A record without a team id reads as -1, so it lands among the opponents when the own
            // id is 0 or 1.
            if (!record.is_object()) continue;
            (base::json::GetInt64(record, "TeamId", -1) == GameManager::MyTeamId ? own : opponents).push_back(&record);
        }
    }
    if (welcomeWriteup) {
        welcomeWriteup->SetText(GameManager::currentGameMode() == GameMode::DeathMatch
                                    ? "The Team who gets " + std::to_string(GameManager::DeathMatchTargetKill) +
                                          " kills in the first or the one who has the most kills when the time runs out wins."
                                    : "Collect as many mineral points as you can! The team with the most points at the end wins. Good luck!");
    }
    if (welcomeMessage) welcomeMessage->SetText(message);
    // Team 1 sees the background unflipped; other ids see it mirrored.
    if (bgImageObject) bgImageObject->GetTransform().SetLocalScale(glm::vec3(GameManager::MyTeamId == 1 ? 1.0f : -1.0f, 1, 1));
    // `fill` activates just the slots it uses, so the rest must be hidden here, or a smaller match
    // would still show players of a larger one before it.
    for (const auto& slot : team1Objects) {
        if (slot) slot->SetActive(false);
    }
    for (const auto& slot : team2Objects) {
        if (slot) slot->SetActive(false);
    }
    // The own team stands in the team1 column whatever its id, so the sprite follows the id
    // instead: with id 0 the own side gets team1Sprite, with id 1 team2Sprite. Both sides thus see
    // a given team with the same sprite.
    const bool teamOne = GameManager::MyTeamId != 0;
    const auto fill = [](const std::vector<engine::Ref<engine::SceneObject>>& slots, const std::vector<const base::Json*>& records,
                         const engine::Ref<engine::SpriteAsset>& sprite, bool ownColumn) {
        // Stops at the shorter list but passes the full record count for the layout. Two players
        // stand at (0, 160) and (0, -160); three opponents at (0, 0), (300, 160) and (300, -160).
        for (std::size_t i = 0; i < records.size() && i < slots.size(); ++i) {
            if (slots[i]) FillSlot(slots[i], *records[i], sprite, SlotPosition(records.size(), i, ownColumn));
        }
    };
    fill(team1Objects, own, teamOne ? team2Sprite : team1Sprite, true);
    fill(team2Objects, opponents, teamOne ? team1Sprite : team2Sprite, false);
    if (MatchMakingLoading) MatchMakingLoading->SetActive(false);
    if (welcomScreen) welcomScreen->SetActive(true);
    GameManager::PlaySFXSound(engine::ClipOf(MatchFoundClip), 1);
    // The tweens name just their end values, so the columns and the versus image start from where
    // they stand; the shared duration makes them arrive together.
    for (const auto& column : {team1Content, team2Content}) {
        if (column) engine::Tweens::Start(engine::Tweens::Move(column, glm::vec3(0), kSlideSeconds).WithEase(engine::Ease::InOutBack));
    }
    if (vsImg) engine::Tweens::Start(engine::Tweens::Scale(vsImg, glm::vec3(1), kSlideSeconds).WithEase(engine::Ease::InOutBack));
}

void GameRequestPopup::OnCancleRequest() {
    // Sends the cancel but leaves the popup open; closing it takes a separate SetRequestGamePopup
    // call with false.
    if (PartyManager::instance) PartyManager::instance->EmitCancelRequestGame();
    if (GeneralFunction::intance) GeneralFunction::intance->playBtnClick();
    GameManager::ReportEvent("Match_Making_Cancle_ByUser", "");
}

engine::Routine GameRequestPopup::ShowHints() {
    co_await engine::Seconds(0.1);
    for (;;) {
        // Read anew each round, so hints that are filled in later are picked up.
        const std::vector<std::string>& hints = GameData::intance().HintLists;
        // Without hints the area stays empty and faded out.
        if (!hints.empty() && hintText && hintArea) {
            hintText->SetText(ExtentionMethods::GetRandom(hints));
            // Starting a tween does not wait for it, so the 0.5 s fade in falls within the 10 s
            // wait. The fade out likewise ends halfway through the 1 s wait, so the text changes
            // while it is invisible.
            engine::Tweens::Start(engine::Tweens::Alpha(hintArea, 1, 0.5f).WithEase(engine::Ease::InOutQuad));
        }
        co_await engine::Seconds(10);
        if (hintArea) engine::Tweens::Start(engine::Tweens::Alpha(hintArea, 0, 0.5f).WithEase(engine::Ease::InOutQuad));
        co_await engine::Seconds(1);
    }
}

}  // namespace game
