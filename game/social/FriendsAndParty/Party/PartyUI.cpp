/*
 * Fills the party panel from the party JSON held by GameManager and turns its buttons into game
 * requests and emotes. A start comes from OnStartGame, from a lobby button, or from OpenLobbyPopup
 * when no list can be shown. These paths share MayStart for the rules and RequestGame for the
 * sending, and hand the lobby over in GameManager::DeathMatchLobbyData, which must be set before
 * RequestGame. An emote leaves through PlayEmote as a party message, and OnPlayEmote animates the
 * sender's slot for a received one.
 */
#include <game/social/FriendsAndParty/Party/PartyUI.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/Store/StoreManager.h>
#include <game/home/HomeScene/BundleWatch.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/LevelMenu/LevelSelectionPopup.h>
#include <game/home/HomeScene/MultiplayerModePopup.h>
#include <game/match/LevelScript/Level.h>
#include <game/server/AssetBundleManager/AssetBundleSetting.h>
#include <game/server/GeneralFunction.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/FriendsAndParty/Party/PartyPlayerUI.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/Builtin.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/Device.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <algorithm>

namespace game {

PartyUI::PartyUI() = default;
PartyUI::~PartyUI() = default;

namespace {

constexpr std::string_view kLog = "game.party";

// Without a GeneralFunction instance the text is dropped, so MayStart can refuse a start with
// nothing shown.
void Toast(const std::string& text) {
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(text, 2.5F, true);
}

void Click() {
    if (GeneralFunction::intance) GeneralFunction::intance->playBtnClick();
}

bool IsTeamMode(GameMode mode) { return mode == GameMode::DeathMatch || mode == GameMode::MineralHuntMode; }

/// The content bundle that holds the scene the chosen mode plays; none for built-in scenes.
const AssetBundleDetail* BundleToPlay() {
    // Null also means that no level or map is chosen, or that the mode matches no case; MayStart
    // takes it as nothing to wait for.
    const GameData& data = GameData::intance();
    switch (GameManager::currentGameMode()) {
        case GameMode::StoryMode: {
            const engine::Ref<Level> level = data.currentStoryLevel();
            return level ? level->GetAssetBundleDetail() : nullptr;
        }
        case GameMode::DeathMatch:
        case GameMode::MineralHuntMode: {
            const DeathMatchMap* map = data.currentDeathMatchMap();
            return map != nullptr ? BundleWatch::SceneBundle(map->mapScene) : nullptr;
        }
        case GameMode::SurvivalMode: {
            const DeathMatchMap* map = data.currentSurvivalModeMap();
            return map != nullptr ? BundleWatch::SceneBundle(map->mapScene) : nullptr;
        }
    }
    return nullptr;
}

/// A lobby amount: "FREE!" for nothing, else the amount with the gold-coin tag.
std::string LobbyAmount(std::int64_t amount, bool trimTag) {
    // A negative amount also reads as free. Trimming drops one leading space of the tag, so 500
    // and the tag then stand without a gap.
    if (amount <= 0) return "FREE!";
    std::string_view tag = GameManager::GoldCoinIcon;
    if (trimTag && !tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    return std::to_string(amount) + std::string(tag);
}

bool IsCatalogueEmote(const std::string& name) {
    const auto& emotes = GameData::intance().emoteList;
    return std::any_of(emotes.begin(), emotes.end(), [&](const EmoteInfo& e) { return e.emoteAnimName == name; });
}

}  // namespace

void PartyUI::Serialize(engine::Archive& archive) {
    // The quoted names are keys and must stay as they are when a C++ member is renamed.
    // `isLobbySetup` is left out: it is run state set by SetupLobby.
    archive.Field("playerObjectList", playerObjectList);
    archive.Field("myPlayerObject", myPlayerObject);
    archive.Field("btnMultiplayerMode", btnMultiplayerMode);
    archive.Field("multiplayerModeLock", multiplayerModeLock);
    archive.Field("hostControlUIList", hostControlUIList);
    archive.Field("emotePopup", emotePopup);
    archive.Field("emoteContent", emoteContent);
    archive.Field("emotePrefab", emotePrefab);
    archive.Field("controllerPopup", controllerPopup);
    archive.Field("controllerToggle", controllerToggle);
    archive.Field("lobbyPopup", lobbyPopup);
    archive.Field("lobbyContent", lobbyContent);
    archive.Field("lobbyItemPrefab", lobbyItemPrefab);
    archive.Field("lobbyBtnBGs", lobbyBtnBGs);
    archive.Method("OnStartGame", &PartyUI::OnStartGame);
    archive.Method("OpenEmoteMenu", &PartyUI::OpenEmoteMenu);
    archive.Method("CloseEmoteMenu", &PartyUI::CloseEmoteMenu);
    archive.Method("ToggleAvatarMode", &PartyUI::ToggleAvatarMode);
    archive.Method("OnStoreClick", &PartyUI::OnStoreClick);
    archive.Method("OpenLobbyPopup", &PartyUI::OpenLobbyPopup);
    archive.Method("CloseLobbyPopup", &PartyUI::CloseLobbyPopup);
}

void PartyUI::OnCreate() {
    if (!instance) instance = engine::Ref<PartyUI>(this);
}

void PartyUI::OnStart() {
    SetupEmote();
    UpdateUI();
}

void PartyUI::OnDestroyed() {
    // A second panel never took over `instance`, so its end must not clear the reference to the
    // first.
    if (instance.Get() == this) instance = {};
    // The lobby and emote buttons' handlers hold the panel; they go with it.
    for (const auto& list : {lobbyContent, emoteContent}) {
        if (!list) continue;
        for (const auto& button : list->FindAllInChildren<ui::Button>(true)) button->onClick.RemoveAllListeners();
    }
}

void PartyUI::UpdateUI() {
    // Level 1 keeps the multiplayer button locked and level 2 opens it; a developer passes at any
    // level.
    const bool online = GameManager::currentXPLevelNo > 1 || GameManager::isDeveloper();
    if (btnMultiplayerMode) btnMultiplayerMode->SetInteractable(online);
    if (multiplayerModeLock) multiplayerModeLock->SetActive(!online);
    if (LevelSelectionPopup::instance) LevelSelectionPopup::instance->UpdateUI();
    if (MultiplayerModePopup::intance) MultiplayerModePopup::intance->UpdateUI();

    // The local player first, the others in the order the server sent them.
    const base::Json party = GameManager::PartyPlayersJson();
    // Two passes bring the local player to the front and keep the order of the rest: [A, me, B]
    // becomes [me, A, B]. Without a record of the own id the others begin at slot 0.
    std::vector<base::Json> members;
    const std::string& self = GameManager::UserId();
    for (const base::Json& member : party) {
        if (member.is_object() && base::json::GetValueText(member, "UserId") == self) members.push_back(member);
    }
    for (const base::Json& member : party) {
        if (member.is_object() && base::json::GetValueText(member, "UserId") != self) members.push_back(member);
    }
    for (std::size_t i = 0; i < playerObjectList.size(); ++i) {
        if (!playerObjectList[i]) continue;
        // A null record clears slots of members who have left: with three members and five slots,
        // slots 3 and 4 get null. Members beyond the last slot are not shown.
        playerObjectList[i]->setup(i < members.size() ? members[i] : base::Json());
    }
    const bool host = GameManager::isMyPlayerHost();
    for (const auto& control : hostControlUIList) {
        if (control) control->SetInteractable(host);
    }
}

void PartyUI::OnStartGame() {
    Click();
    // Cleared ahead of the early returns, so an automatic start is used up even when the
    // controller popup or MayStart stops it.
    GameManager::isAutoStartLevel = false;
    const auto& joysticks = engine::Device::JoystickNames();
    // The first press with a controller opens the info popup and stops; the next finds it open,
    // closes it, stores the toggle and goes on to the start. An empty first joystick name counts
    // as no controller.
    if (!joysticks.empty() && !joysticks.front().empty()) {
        if (controllerPopup && !controllerPopup->isOpen && !GameManager::notShowControllerInfoNextTime()) {
            controllerPopup->Open();
            return;
        }
        if (controllerPopup && controllerPopup->isOpen) {
            controllerPopup->Close();
            GameManager::notShowControllerInfoNextTime(controllerToggle && controllerToggle->IsOn());
        }
    }
    if (!MayStart()) return;
    const GameMode mode = GameManager::currentGameMode();
    const base::Json settings = GameManager::settingJson();
    const base::Json& lobbies = base::json::GetArray(settings, "Lobbies");
    // The start button takes the first lobby in team modes. In other modes it stores null, which
    // also wipes a lobby picked earlier.
    GameManager::DeathMatchLobbyData =
        IsTeamMode(mode) && !lobbies.empty() && lobbies[0].is_object() ? lobbies[0] : base::Json();
    RequestGame();
}

// The checks run in order and the first that fails shows its toast, so a refusal gives one
// message.
bool PartyUI::MayStart() {
    const GameMode mode = GameManager::currentGameMode();
    const base::Json party = GameManager::PartyPlayersJson();
    if (mode != GameMode::StoryMode) {
        for (const base::Json& member : party) {
            // A missing status counts as 0 and lets the member pass. Story mode skips this loop,
            // as a party of two or more is turned down below anyway.
            if (base::json::GetInt(member, "PartyStatus", 0) == 1) {
                Toast("Please wait for " + PlainRichText(base::json::GetValueText(member, "Name")) + " is in game");
                return false;
            }
        }
    }
    // A party of one passes both size checks. With two or more, the tutorial message wins over the
    // story one because it comes first.
    if (GameManager::isTutorialOn && party.size() > 1) {
        Toast("Level 1 is Tutorial, you can't play with party friends.");
        return false;
    }
    if (mode == GameMode::StoryMode && party.size() >= 2) {
        Toast("you can't play story mode with party friends.");
        return false;
    }
    // Loading alone blocks the start; a null bundle or another status goes through.
    if (const AssetBundleDetail* bundle = BundleToPlay(); bundle != nullptr && bundle->status == AssetBundleSaveStatus::Loading) {
        Toast("Please wait while level is installing.");
        return false;
    }
    return true;
}

void PartyUI::RequestGame() {
    // The call carries no arguments, so the lobby choice has to be stored in GameManager by now.
    if (PartyManager::instance) {
        PartyManager::instance->EmitRequestGame();
    } else {
        base::Log::Error(kLog, "no party manager: the game request is not sent");
    }
}

// ---- Lobbies ------------------------------------------------------------------------------------

void PartyUI::SetupLobby() {
    // Built once per panel, so later changes to the lobbies in the settings do not alter the
    // buttons. A failed check below leaves the flag false, and the next opening tries again.
    if (isLobbySetup) return;
    if (!lobbyContent || !lobbyItemPrefab || lobbyBtnBGs.empty()) {
        base::Log::Error(kLog, "the lobby list needs its content, its button and at least one background");
        return;
    }
    ExtentionMethods::DestroyImidateAllChild(&lobbyContent->GetTransform());
    const base::Json settings = GameManager::settingJson();
    const base::Json& lobbies = base::json::GetArray(settings, "Lobbies");
    const engine::Ref<PartyUI> self(this);
    for (std::size_t i = 0; i < lobbies.size(); ++i) {
        const base::Json& lobby = lobbies[i];
        if (!lobby.is_object()) continue;
        const engine::Ref<engine::SceneObject> item = engine::Clone(lobbyItemPrefab, lobbyContent);
        item->SetActive(true);
        if (const auto background = item->Get<ui::Image>()) {
            // Backgrounds repeat: with three of them, the lobby at index 4 takes 4 % 3 = 1. An
            // empty list would divide by zero, hence the check above.
            background->SetSprite(engine::SpriteOf(lobbyBtnBGs[i % lobbyBtnBGs.size()]));
        }
        const auto labels = item->FindAllInChildren<ui::Label>(true);
        // The label order in the prefab matters: the first takes the win amount, the second the
        // entry fee.
        if (!labels.empty()) labels[0]->SetText(LobbyAmount(base::json::GetInt64(lobby, "WinAmount", 0), true));
        if (labels.size() > 1) labels[1]->SetText(LobbyAmount(base::json::GetInt64(lobby, "EntryFee", 0), false));
        if (const auto button = item->FindInChildren<ui::Button>(true)) {
            // The capture copies the lobby record, since `settings` is gone by the time of a
            // click.
            button->onClick.AddListener([self, lobby] {
                if (self) self->OnSelectLobby(lobby);
            });
        }
    }
    isLobbySetup = true;
}

void PartyUI::OpenLobbyPopup() {
    SetupLobby();
    // If the list could not be built or there is no hub scene, the match is requested without
    // lobby data instead. With the popup, the rules are checked later, in OnSelectLobby.
    if (isLobbySetup && HomeScene::instance) {
        HomeScene::instance->OpenPopupWainMain(lobbyPopup);
        return;
    }
    GameManager::DeathMatchLobbyData = base::Json();
    if (MayStart()) RequestGame();
}

void PartyUI::CloseLobbyPopup() {
    if (HomeScene::instance) HomeScene::instance->ClosePopupWithMain(lobbyPopup);
}

void PartyUI::OnSelectLobby(const base::Json& lobby) {
    // Closed first, so the popup is gone even when MayStart refuses. The choice is stored before
    // the check and stays stored after a refusal.
    CloseLobbyPopup();
    GameManager::DeathMatchLobbyData = lobby;
    // The lobby buttons keep the start button's rules: no start while a member plays or the
    // level installs.
    if (MayStart()) RequestGame();
}

// ---- Emotes -------------------------------------------------------------------------------------

void PartyUI::SetupEmote() {
    if (!emoteContent || !emotePrefab) return;
    // Old children go first, so a repeated call does not double the buttons.
    ExtentionMethods::DestroyImidateAllChild(&emoteContent->GetTransform());
    const engine::Ref<PartyUI> self(this);
    for (const EmoteInfo& emote : GameData::intance().emoteList) {
        const engine::Ref<engine::SceneObject> item = engine::Clone(emotePrefab, emoteContent);
        item->SetActive(true);
        const auto images = item->FindAllInChildren<ui::Image>(true);
        // The second image takes the icon and the first stays as the prefab has it.
        if (images.size() > 1) images[1]->SetSprite(engine::SpriteOf(engine::Builtin::Load<engine::SpriteAsset>(emote.emoteIconPath)));
        if (const auto button = item->FindInChildren<ui::Button>(true)) {
            const std::string name = emote.emoteAnimName;
            button->onClick.AddListener([self, name] {
                if (!self) return;
                self->PlayEmote(name);
                self->CloseEmoteMenu();
            });
        }
    }
}

void PartyUI::PlayEmote(std::string emoteAnimName) {
    // Sends the emote but animates nothing here; that is left to OnPlayEmote. The event is
    // reported even when there is no GeneralFunction to send through.
    if (GeneralFunction::intance) {
        GeneralFunction::intance->EmitSendMessage(SendMessageOption::ToAllPartyPlayer, base::Json::array(),
                                                  SendMessageType::PlayEmote, base::Json{{"emoteAnimName", emoteAnimName}});
    }
    GameManager::ReportEvent("Dashboard_Emote_Played", emoteAnimName);
}

void PartyUI::OnPlayEmote(std::string_view senderUserId, const base::Json& data) {
    const std::string name = base::json::GetValueText(data, "emoteAnimName");
    // A peer names the animation: only the catalogue's emotes are played.
    if (!IsCatalogueEmote(name)) {
        base::Log::Warning(kLog, "an emote the catalogue does not know is ignored: " + name);
        return;
    }
    for (const auto& slot : playerObjectList) {
        // The first slot with the sender's id ends the search, even if it has no character to
        // animate. A sender found in no slot is passed over.
        if (slot && slot->userId == senderUserId) {
            if (slot->currentPlayerObject) slot->currentPlayerObject->PlayEmoteAnimation(name, 0.0f);
            return;
        }
    }
}

void PartyUI::OpenEmoteMenu() {
    if (emotePopup) emotePopup->Open();
    GameManager::ReportEvent("Dashboard_Emote_ButtonClicked", "");
}

void PartyUI::OnStoreClick() {
    if (StoreManager::intance) StoreManager::intance->OpenPackPopup();
}

void PartyUI::CloseEmoteMenu() {
    if (emotePopup) emotePopup->Close();
}

void PartyUI::ToggleAvatarMode() {
    if (PartyManager::instance) PartyManager::instance->EmitUpdatePartyData();
    Click();
}

}  // namespace game
