/*
 * Runs the online screen: it opens the map list, lets the player pick a map and starts a match
 * through the party. A pick first lands in currentMapIndex, which both lists share, and reaches
 * GameManager only when OnStartButton or CloseMapChangePopup stores it. SetupMapList builds both
 * lists and ticks the entry at currentMapIndex, so its callers load that index first. The starts
 * store the game mode, then send the party's data, and the party's start follows in the callback.
 * UpdateUI also replaces a stored map that quick match cannot use.
 */
#include <game/home/HomeScene/MultiplayerModePopup.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/MapSelectItem.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

MultiplayerModePopup::MultiplayerModePopup() = default;
MultiplayerModePopup::~MultiplayerModePopup() = default;

namespace {

constexpr std::string_view kLog = "game.home";
// Time between the start of the unlock display and the help popup; the raycast blocker stays on
// for this long.
constexpr double kUnlockSeconds = 2.2;

// The hub tours run from their own manager; none runs while it is absent.
bool HubTourRunning() { return false; }

bool MineralHuntUnlocked() {
    // Level 4 alone is not enough: the mode stays locked until its unlock has been displayed once,
    // which OpenMultiplayerModePopup records. Developers pass at any level.
    return (GameManager::currentXPLevelNo > 3 && GameManager::IsMineralModeUnlockedShowed()) || GameManager::isDeveloper();
}

void ReportMap(std::string_view event, std::int64_t index) {
    // Index 2 is reported as "Map2".
    GameManager::ReportEvent(event, "Map" + std::to_string(index));
}

}  // namespace

void MultiplayerModePopup::Serialize(engine::Archive& archive) {
    archive.Field("mapSelectionPopup", mapSelectionPopup);
    archive.Field("MSP_titleLbl", MSP_titleLbl);
    archive.Field("MSP_content", MSP_content);
    archive.Field("mapSelectItem", mapSelectItem);
    archive.Field("MSP_PrivatRoom", MSP_PrivatRoom);
    archive.Field("MSP_ComingSoon", MSP_ComingSoon);
    archive.Field("modeSelectionPopup", modeSelectionPopup);
    archive.Field("deathMatchToggle", deathMatchToggle);
    archive.Field("survivalModeToggle", survivalModeToggle);
    archive.Field("mapChangePanel", mapChangePanel);
    archive.Field("mapNameLbl", mapNameLbl);
    archive.Field("mapChangePopup", mapChangePopup);
    archive.Field("MCP_content", MCP_content);
    archive.Field("MCP_mapSelectItem", MCP_mapSelectItem);
    archive.Field("mineralHuntHelpPopup", mineralHuntHelpPopup);
    archive.Field("mineralHuntLockedObj", mineralHuntLockedObj);
    archive.Field("mineralHuntUnlock", mineralHuntUnlock);
    archive.Field("raycastBlocker", raycastBlocker);
    archive.Field("mineralHuntBtn", mineralHuntBtn);
    archive.Field("unlockClip", unlockClip);
    archive.Method("OpenMultiplayerModePopup", &MultiplayerModePopup::OpenMultiplayerModePopup);
    archive.Method("CloseMultiplayerModePopup", &MultiplayerModePopup::CloseMultiplayerModePopup);
    archive.Method("OnStart", &MultiplayerModePopup::OnStartButton);
    archive.Method("OnPublicDeathMatchStart", &MultiplayerModePopup::OnPublicDeathMatchStart);
    archive.Method("OnPublicMineralHuntStart", &MultiplayerModePopup::OnPublicMineralHuntStart);
    archive.Method("OpenMapChangePoupup", &MultiplayerModePopup::OpenMapChangePoupup);
    archive.Method("CloseMapChangePopup", &MultiplayerModePopup::CloseMapChangePopup);
    archive.Method("ShowMineralHuntHelpPopup", &MultiplayerModePopup::ShowMineralHuntHelpPopup);
}

void MultiplayerModePopup::OnCreate() {
    if (!intance) intance = engine::Ref<MultiplayerModePopup>(this);
    // Set without notifying, so the starting state does not run the toggles' listeners.
    if (deathMatchToggle) deathMatchToggle->SetIsOnWithoutNotify(true);
    if (survivalModeToggle) survivalModeToggle->SetIsOnWithoutNotify(false);
}

void MultiplayerModePopup::OnDestroyed() {
    // Only the popup that holds the reference clears it; a second one leaves it alone.
    if (intance.Get() == this) intance = {};
    // The entries' toggles hold the screen; they go with it.
    for (const auto& list : {MSP_content, MCP_content}) {
        if (!list) continue;
        for (const auto& toggle : list->FindAllInChildren<ui::Toggle>(true)) toggle->onValueChanged.RemoveAllListeners();
    }
    mapItems.clear();
}

// Opens the map list and shows at most one extra on top. The mineral hunt unlock comes first; the
// map change popup then waits for a later opening.
void MultiplayerModePopup::OpenMultiplayerModePopup() {
    GameManager::ReportEvent("DashBoard_Online_Button_Clicked", "");
    UpdateUI();
    OnNextModeSelection();
    if (!HubTourRunning() && !GameManager::IsMineralModeUnlockedShowed() && GameManager::currentXPLevelNo > 3) {
        GameManager::ReportEvent("MINERAL_HUNT_UNLOCK_SHOW", "");
        // Recorded before the display ends, so a further opening does not play it again. The
        // refresh above ran while this was still unset, so the button stays locked until the
        // scheduled UpdateUI.
        GameManager::IsMineralModeUnlockedShowed(true);
        if (raycastBlocker) raycastBlocker->SetActive(true);
        if (mineralHuntUnlock) mineralHuntUnlock->SetActive(true);
        GameManager::PlaySFXSound(engine::ClipOf(unlockClip), 1);
        Schedule("ShowMineralHuntHelpPopup", kUnlockSeconds, [this] {
            ShowMineralHuntHelpPopup();
            UpdateUI();
        });
    } else if (!HubTourRunning() && !GameManager::IsShowChangeMapPopup()) {
        GameManager::IsShowChangeMapPopup(true);
        OpenMapChangePoupup();
        GameManager::ReportEvent("AUTO_SHOW_CHANGE_MAP_POPUP", "");
    }
}

void MultiplayerModePopup::OnNextModeSelection() {
    currentGameMode = GameMode::DeathMatch;
    if (MSP_titleLbl) MSP_titleLbl->SetText("Multiplayer");
    // Must come before SetupMapList, which ticks the entry at this index.
    currentMapIndex = GameManager::DeathMatchMapIndex;
    SetupMapList(MSP_content, mapSelectItem, false);
    if (HomeScene::instance) HomeScene::instance->OpenPopupWainMain(mapSelectionPopup);
    UpdateUI();
}

void MultiplayerModePopup::CloseMultiplayerModePopup() {
    UpdateUI();
    if (HomeScene::instance) HomeScene::instance->ClosePopupWithMain(mapSelectionPopup);
}

// Reads settings, stored map and unlock state again and applies them. It can change the stored map
// and send the party's data, so it is more than a redraw.
void MultiplayerModePopup::UpdateUI() {
    const base::Json settings = GameManager::settingJson();
    // A settings document without the switch reads as a free choice of map.
    if (mapChangePanel) mapChangePanel->SetActive(!base::json::GetBool(settings, "DeathMatchIsRandomLevel", false));
    const GameData& data = GameData::intance();
    const DeathMatchMap* current = data.currentDeathMatchMap();
    if (mapNameLbl && current != nullptr) mapNameLbl->SetText(current->mapName);
    // Moves on to the first map quick match can use: if only maps 1 and 2 qualify and 0 is stored,
    // 1 is stored and sent to the party. When no map qualifies, the stored one stays.
    if (current != nullptr && !current->CanUseInQuickMatch()) {
        for (std::size_t i = 0; i < data.deathMatchMaps.size(); ++i) {
            if (!data.deathMatchMaps[i].CanUseInQuickMatch()) continue;
            GameManager::DeathMatchMapIndex = static_cast<std::int64_t>(i);
            // Sent without a callback, as no match is to start from here.
            if (PartyManager::instance) PartyManager::instance->EmitUpdatePartyData();
            break;
        }
    }
    const bool unlocked = MineralHuntUnlocked();
    if (mineralHuntLockedObj) mineralHuntLockedObj->SetActive(!unlocked);
    if (mineralHuntBtn) mineralHuntBtn->SetInteractable(unlocked);
}

// Builds a list from nothing: the full one for the map screen, or with quickMatchOnly the one for
// the map change popup. Entries keep the map's index in deathMatchMaps, whatever is hidden.
void MultiplayerModePopup::SetupMapList(const engine::Ref<engine::SceneObject>& content,
                                        const engine::Ref<engine::SceneObject>& prototype, bool quickMatchOnly) {
    if (!content || !prototype) {
        base::Log::Error(kLog, "the map list needs its content and its entry");
        return;
    }
    ExtentionMethods::DestroyImidateAllChild(&content->GetTransform());
    // mapItems belongs to the full list; building the quick match list leaves it untouched.
    if (!quickMatchOnly) mapItems.clear();
    const engine::Ref<ui::ToggleGroup> group = content->Get<ui::ToggleGroup>();
    const engine::Ref<MultiplayerModePopup> self(this);
    const auto& maps = GameData::intance().deathMatchMaps;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const engine::Ref<engine::SceneObject> object = engine::Clone(prototype, content);
        // Made active once, so that the entry lets go of its bundle when it goes, shown or not.
        object->SetActive(true);
        const engine::Ref<MapSelectItem> item = object->FindInChildren<MapSelectItem>(true);
        if (item) item->Setup(maps[i]);
        // Maps that quick match cannot use are created but hidden.
        object->SetActive(!quickMatchOnly || maps[i].CanUseInQuickMatch());
        if (!item) continue;
        if (!quickMatchOnly) mapItems.push_back(item);
        if (!item->toggle) continue;
        if (group) item->toggle->SetGroup(group);
        // Ticked without notifying and before the listener is added, so preparing the list neither
        // changes the pick nor reports a selection.
        item->toggle->SetIsOnWithoutNotify(static_cast<std::int64_t>(i) == currentMapIndex);
        const std::int64_t index = static_cast<std::int64_t>(i);
        // The listener keeps its own copies of index and name, since it runs long after this loop.
        const std::string name = maps[i].mapName;
        item->toggle->onValueChanged.AddListener([self, index, name, quickMatchOnly](bool on) {
            // The toggle that goes off reports as well. Going from map 0 to map 2, the call with
            // false returns here and the one with true sets the pick to 2.
            if (!on || !self) return;
            self->currentMapIndex = index;
            if (quickMatchOnly) GameManager::ReportEvent("CHANGE_MAP_SELECT_" + name, "");
        });
    }
    // The extra entries below come after the maps and belong to the full list only.
    if (quickMatchOnly) return;
    for (const auto& extra : {MSP_PrivatRoom, MSP_ComingSoon}) {
        if (extra) engine::Clone(extra, content)->SetActive(true);
    }
}

// Makes the pick in the list the stored map before it starts. Death match and mineral hunt share
// one stored index; any other mode is handled as survival, which has its own.
void MultiplayerModePopup::OnStartButton() {
    GameManager::currentGameMode(currentGameMode);
    if (currentGameMode == GameMode::DeathMatch || currentGameMode == GameMode::MineralHuntMode) {
        // Stored before the report, which reads the index back from GameManager.
        GameManager::DeathMatchMapIndex = currentMapIndex;
        ReportMap(currentGameMode == GameMode::DeathMatch ? "DeathMatch_Start_Button_Clicked" : "MineralHuntMode_Start_Button_Clicked",
                  GameManager::DeathMatchMapIndex);
    } else {
        GameManager::SurvivalModeMapIndex = currentMapIndex;
        ReportMap("SurvivalMode_Start_Button_Clicked", GameManager::SurvivalModeMapIndex);
    }
    SendAndStart();
}

// Starts on the map already stored; a pick in the list that was not stored does not count here.
void MultiplayerModePopup::OnPublicDeathMatchStart() {
    GameManager::currentGameMode(GameMode::DeathMatch);
    ReportMap("DeathMatch_Start_Button_Clicked", GameManager::DeathMatchMapIndex);
    SendAndStart();
}

void MultiplayerModePopup::OnPublicMineralHuntStart() {
    GameManager::currentGameMode(GameMode::MineralHuntMode);
    // Mineral hunt has no index of its own and reports the death match map.
    ReportMap("MineralHunt_Start_Button_Clicked", GameManager::DeathMatchMapIndex);
    SendAndStart();
}

// The common end of the three starts. Mode and map must be set by then; without a party manager
// nothing starts, but both stay stored.
void MultiplayerModePopup::SendAndStart() {
    if (!PartyManager::instance) {
        base::Log::Error(kLog, "no party manager: the start is not sent");
        return;
    }
    PartyManager::instance->EmitUpdatePartyData([] {
        if (PartyUI::instance) PartyUI::instance->OnStartGame();
    });
}

void MultiplayerModePopup::OpenMapChangePoupup() {
    GameManager::ReportEvent("CHANGE_MAP_BUTTON_CLICK", "");
    // Begins again from the stored map, which drops a pick from the other list that was not
    // stored.
    currentMapIndex = GameManager::DeathMatchMapIndex;
    SetupMapList(MCP_content, MCP_mapSelectItem, true);
    if (mapChangePopup) mapChangePopup->Open();
}

// Closing is what stores the pick, as the toggles only change currentMapIndex. UpdateUI runs after
// that, so the label shows the new map's name.
void MultiplayerModePopup::CloseMapChangePopup() {
    GameManager::DeathMatchMapIndex = currentMapIndex;
    UpdateUI();
    if (mapChangePopup) mapChangePopup->Close();
}

void MultiplayerModePopup::ShowMineralHuntHelpPopup() {
    GameManager::ReportEvent("MINERAL_HUNT_SHOW_POPUP", "");
    if (mineralHuntHelpPopup) mineralHuntHelpPopup->Open();
    // Lifts the block that the unlock display set; without this the screen would stay blocked
    // after it.
    if (raycastBlocker) raycastBlocker->SetActive(false);
}

}  // namespace game
