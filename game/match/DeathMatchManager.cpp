/*
 * Runs a two-team match over room events, with the master client keeping the clock and the joining
 * of players. On start each client sends its own row to the master, which merges it into the list
 * and sends state and list to everyone; the match starts once the list is as long as the room's
 * player count. Deaths go to all clients, and each adds them to its own rows. The master ends the
 * match when time runs out or a team reaches the kill limit. Methods ending in _S send an event
 * and their _R partners receive it. Every client then shows the result and leaves the room.
 */
#include <game/match/DeathMatchManager.h>

#include <game/core/ExtentionMethods.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <character/CharacterController.h>
#include <engine/content/AssetViews.h>
#include <netplay/Network.h>

#include <algorithm>
#include <cstdio>

namespace game {

namespace {

constexpr std::string_view kLog = "game.match";

using net::room::ObjectArray;
using net::room::Value;

// Order and number types here must match RowOf, which asks for exactly these: a row whose kills
// were sent as a 32-bit number would be refused.
ObjectArray RowPayload(const PlayerInfo& row) {
    return {Value(row.PlayerName), Value(row.actId), Value(row.totalKill), Value(row.totalDeath), Value(row.isBlueTeam)};
}

/// A row from [name, actor, kills, deaths, blue]; none when any entry has the wrong type.
std::optional<PlayerInfo> RowOf(const ObjectArray& v) {
    // Longer arrays pass and the extra entries are ignored; shorter ones are refused before an
    // index is read.
    if (v.size() < 5) return std::nullopt;
    const auto* name = v[0].As<std::string>();
    const auto* actor = v[1].As<std::int32_t>();
    const auto* kills = v[2].As<std::int16_t>();
    const auto* deaths = v[3].As<std::int16_t>();
    const auto* blue = v[4].As<bool>();
    // A name may take 256 bytes at most; a longer one voids the whole row instead of being cut.
    if (!name || !actor || !kills || !deaths || !blue || name->size() > 256) return std::nullopt;
    return PlayerInfo(*name, *actor, *kills, *deaths, *blue);
}

net::room::RoomClient* Room() { return netplay::Network::Room(); }

bool IsMaster() {
    const net::room::RoomClient* room = Room();
    return room != nullptr && room->IsMasterClient();
}

void Raise(DeathMatchManager::EventCodes code, ObjectArray payload, net::room::Receivers receivers) {
    // Events are not cached in the room, so a later player gets none of the earlier ones; the full
    // list sent after its announcement brings it up to date. Without a room client nothing is
    // sent.
    if (net::room::RoomClient* room = Room()) {
        (void)room->RaiseEvent(static_cast<std::uint8_t>(code), Value(std::move(payload)), receivers, net::room::EventCache::None);
    }
}

void SetText(const engine::Ref<ui::Label>& label, const std::string& text) {
    if (label) label->SetText(text);
}

void ClearRows(const engine::Ref<engine::SceneObject>& parent) {
    if (parent) ExtentionMethods::DestroyAllChild(&parent->GetTransform());
}

}  // namespace

void DeathMatchManager::Serialize(engine::Archive& a) {
    a.Field("matchLength", matchLength);
    a.Field("totalWinKills", totalWinKills);
    a.Field("ui_timer", ui_timer);
    a.Field("TotalBlueKillsText", TotalBlueKillsText);
    a.Field("TotalRedKillsText", TotalRedKillsText);
    a.Field("KillStatusPrefab", KillStatusPrefab);
    a.Field("BlueTeamParent", BlueTeamParent);
    a.Field("RedTeamParent", RedTeamParent);
    a.Field("KillStatusPrefab_C", KillStatusPrefab_C);
    a.Field("GameCompletePopup", GameCompletePopup);
    a.Field("BlueTeamParent_C", BlueTeamParent_C);
    a.Field("RedTeamParent_C", RedTeamParent_C);
    a.Field("TotalBlueKillsText_C", TotalBlueKillsText_C);
    a.Field("TotalRedKillsText_C", TotalRedKillsText_C);
    a.Field("WinnerImage", WinnerImage);
    a.Field("winnerImg", winnerImg);
    a.Field("LooseImg", LooseImg);
}

void DeathMatchManager::OnStart() {
    if (!Instance) Instance = engine::Ref<DeathMatchManager>(this);
    // Subscribing comes before OnStartgame, because the answer to this client's announcement
    // arrives through OnEvent.
    subscribed_ = netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this));
    if (GeneralFunction::intance) {
        GeneralFunction::intance->SetLoadingView(false, "Loading...", "");
        GeneralFunction::intance->SetSmallLoadingView(false, "Please wait...");
    }
    const net::room::RoomClient* room = Room();
    if (room != nullptr && room->IsConnected()) OnStartgame();
}

void DeathMatchManager::OnDestroyed() {
    if (subscribed_) netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    subscribed_ = false;
    playerInfo.clear();
    MyRoomView = {};
    // Only the registered instance clears the static reference, so destroying a second manager
    // leaves the first reachable.
    if (Instance.Get() == this) Instance = {};
}

engine::Ref<kit::CharacterController> DeathMatchManager::GetYourPlayer() {
    for (const auto& character : engine::FindObjectsOfType<kit::CharacterController>()) {
        const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*character);
        // The character is found by who owns its network view; the result is empty when this
        // client owns none.
        if (view && view->OwnedHere()) return character;
    }
    return {};
}

void DeathMatchManager::OnStartgame() {
    const engine::Ref<kit::CharacterController> me = GetYourPlayer();
    MyRoomView = me ? netplay::Network::ViewOf(*me) : engine::Ref<netplay::NetView>();
    // The master starts its clock before it announces itself; the other clients get their time
    // from the ticks.
    if (IsMaster()) InitializeTimer();
    const net::room::RoomClient* room = Room();
    if (room == nullptr) return;
    const net::room::Player local = room->LocalPlayer();
    isMyBlueTeam = CalculateTeam();
    // The master's own row takes the same way as the others, as an event, so rows are merged in
    // NewPlayer_R alone.
    NewPlayer_S(PlayerInfo(local.nickname, static_cast<std::int32_t>(local.actorNumber), 0, 0, isMyBlueTeam));
}

bool DeathMatchManager::CalculateTeam() const {
    const net::room::RoomClient* room = Room();
    const net::room::RoomState* current = room ? room->CurrentRoom() : nullptr;
    // An odd player count means blue: 3 % 2 is 1, 4 % 2 is 0. Without a room the answer is false,
    // which is red.
    return current != nullptr && current->playerCount % 2 == 1;
}

void DeathMatchManager::InitializeTimer() {
    currentMatchTime = matchLength;
    // Shows the full length at once; the first tick comes a second later.
    RefreshTimerUI();
    if (IsMaster()) timerCoroutine = StartRoutine(TimerStep());
}

engine::Routine DeathMatchManager::TimerStep() {
    for (;;) {
        // With a match length of 180 the first tick sends 179. On reaching 0 no tick goes out, and
        // the Ending list is sent in its place.
        co_await engine::Seconds(1);
        --currentMatchTime;
        if (currentMatchTime <= 0) {
            // The routine is about to return, so its handle is emptied first and EndGame finds
            // nothing to stop.
            timerCoroutine = {};
            UpdatePlayers_S(GameState::Ending, playerInfo);
            co_return;
        }
        RefreshTimer_S();
    }
}

void DeathMatchManager::NewPlayer_S(const PlayerInfo& row) {
    // Goes to the master alone, which merges the row and answers everyone with the full list.
    Raise(EventCodes::NewPlayer, RowPayload(row), net::room::Receivers::MasterClient);
}

void DeathMatchManager::UpdatePlayers_S(GameState newState, const std::vector<PlayerInfo>& rows) {
    // Entry 0 is the state and each further entry is a nested row, so two players make three
    // entries. The rows are copied before the event is raised, because receiving it clears
    // playerInfo, the very list that callers pass in.
    ObjectArray payload{Value(static_cast<std::int32_t>(newState))};
    for (const PlayerInfo& row : rows) payload.emplace_back(RowPayload(row));
    Raise(EventCodes::UpdatePlayers, std::move(payload), net::room::Receivers::All);
}

void DeathMatchManager::OnPlayerDeath_S(std::int32_t killer, std::int32_t dead, std::uint8_t amount) {
    // All clients receive the death and count it themselves; no new list is sent for it. The
    // sender must be the player who died, or OnPlayerDeath_R drops the event.
    Raise(EventCodes::ChangeStat, {Value(killer), Value(dead), Value(amount)}, net::room::Receivers::All);
}

void DeathMatchManager::RefreshTimer_S() {
    Raise(EventCodes::RefreshTimer, {Value(static_cast<std::int32_t>(currentMatchTime))}, net::room::Receivers::All);
}

void DeathMatchManager::OnEvent(const net::room::EventData& event) {
    // Codes from 200 up never reach the switch, so the values in EventCodes have to stay below
    // 200.
    if (event.code >= 200) return;
    const ObjectArray* payload = event.payload.As<ObjectArray>();
    if (payload == nullptr) return;
    switch (static_cast<EventCodes>(event.code)) {
        // The sender is passed on only where the handler compares it with the content: a new row
        // and a reported death.
        case EventCodes::NewPlayer: NewPlayer_R(*payload, event.sender); break;
        case EventCodes::UpdatePlayers: UpdatePlayers_R(*payload); break;
        case EventCodes::ChangeStat: OnPlayerDeath_R(*payload, event.sender); break;
        case EventCodes::RefreshTimer: RefreshTimer_R(*payload); break;
        default: break;
    }
}

void DeathMatchManager::NewPlayer_R(const ObjectArray& payload, net::room::ActorNumber sender) {
    // The list is built by the master alone; others ignore the event even if it reaches them.
    if (!IsMaster()) return;
    std::optional<PlayerInfo> row = RowOf(payload);
    if (!row) {
        base::Log::Warning(kLog, "a new player without a name, actor, kills, deaths and team is ignored");
        return;
    }
    // A row is the sender's own: its actor number is the one the room knows it by. A player that
    // announces itself again (its scene loaded anew) keeps one row, or the rows would never match
    // the room's player count.
    row->actId = static_cast<std::int32_t>(sender);
    const auto same = std::find_if(playerInfo.begin(), playerInfo.end(), [&](const PlayerInfo& r) { return r.actId == row->actId; });
    if (same != playerInfo.end()) {
        *same = std::move(*row);
    } else {
        playerInfo.push_back(std::move(*row));
    }
    // Everyone gets the whole list again, not just the new row, so one announcement brings all
    // clients to the same rows and state.
    UpdatePlayers_S(state, playerInfo);
}

void DeathMatchManager::UpdatePlayers_R(const ObjectArray& payload) {
    // The state is checked before anything is touched, so a malformed list leaves the current rows
    // and state in place.
    const auto* newState = payload.empty() ? nullptr : payload[0].As<std::int32_t>();
    if (newState == nullptr || *newState < 0 || *newState > static_cast<std::int32_t>(GameState::Ending)) {
        base::Log::Warning(kLog, "a player list without a known state is ignored");
        return;
    }
    state = static_cast<GameState>(*newState);
    // The on-screen rows go together with the list, because the new entries start without a
    // KillUiObject and get fresh ones in SpawnTeamPlayerUI.
    ClearRows(BlueTeamParent);
    ClearRows(RedTeamParent);
    playerInfo.clear();
    for (std::size_t i = 1; i < payload.size(); ++i) {
        const auto* entry = payload[i].As<ObjectArray>();
        // A bad entry is skipped and the rest are kept. The list is then shorter than the room's
        // player count, so a waiting match goes on waiting.
        if (entry == nullptr) continue;
        if (std::optional<PlayerInfo> row = RowOf(*entry)) playerInfo.push_back(std::move(*row));
    }
    const net::room::RoomClient* room = Room();
    const net::room::RoomState* current = room ? room->CurrentRoom() : nullptr;
    // Each client decides this for itself: in a room of four, three rows keep the match waiting
    // and the fourth starts it.
    if (state == GameState::Waiting && current != nullptr && current->playerCount == static_cast<std::int32_t>(playerInfo.size())) {
        state = GameState::Starting;
    }
    StateCheck();
}

void DeathMatchManager::StateCheck() {
    // Waiting needs no action here, so nothing is shown until the list is complete.
    if (state == GameState::Ending) {
        EndGame();
    } else if (state == GameState::Starting) {
        SpawnTeamPlayerUI();
    }
}

void DeathMatchManager::SpawnTeamPlayerUI() {
    if (!KillStatusPrefab) return;
    for (PlayerInfo& row : playerInfo) {
        // BlueTeamParent holds the viewer's own team, whatever its colour: for a red player, red
        // rows go there and blue rows go under RedTeamParent.
        const engine::Ref<engine::SceneObject> parent = row.isBlueTeam == isMyBlueTeam ? BlueTeamParent : RedTeamParent;
        const engine::Ref<engine::SceneObject> made = engine::Clone(KillStatusPrefab, parent);
        if (!made) continue;
        made->SetActive(true);
        // Puts the clone at its parent's origin without rotation, so offsets stored in the prefab
        // have no effect.
        made->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        made->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
        // Kept in the row so that UpdateUiData can write kills and ratio later; a prefab without
        // this component leaves it empty, and both places check for that.
        row.KillUiObject = made->Get<PlayerKillPrefab>();
        if (row.KillUiObject) SetText(row.KillUiObject->playerName, row.PlayerName);
    }
}

void DeathMatchManager::OnPlayerDeath_R(const ObjectArray& payload, net::room::ActorNumber sender) {
    // The length is tested before each index, so a short payload yields null pointers and the
    // event is dropped below.
    const auto* killer = payload.size() >= 3 ? payload[0].As<std::int32_t>() : nullptr;
    const auto* dead = payload.size() >= 3 ? payload[1].As<std::int32_t>() : nullptr;
    const auto* amount = payload.size() >= 3 ? payload[2].As<std::uint8_t>() : nullptr;
    if (!killer || !dead || !amount) return;
    // A player reports its own death only: nobody hands kills and deaths to others.
    if (*dead != static_cast<std::int32_t>(sender)) {
        base::Log::Warning(kLog, "a kill event from actor " + std::to_string(static_cast<std::int32_t>(sender)) +
                                     " names another player's death; ignored");
        return;
    }
    const PlayerInfo* killerRow = nullptr;
    const PlayerInfo* deadRow = nullptr;
    // The two tests are independent: a player who is both killer and dead gets the kill and the
    // death. A killer without a row changes nothing but the victim's deaths.
    for (PlayerInfo& row : playerInfo) {
        if (row.actId == *killer) {
            // The sum is done in int and capped before it is narrowed: 32760 + 10 stays at 32767
            // instead of wrapping to a negative count.
            row.totalKill = static_cast<std::int16_t>(std::min(32767, row.totalKill + *amount));
            killerRow = &row;
        }
        if (row.actId == *dead) {
            row.totalDeath = static_cast<std::int16_t>(std::min(32767, row.totalDeath + *amount));
            deadRow = &row;
        }
    }
    if (killerRow && deadRow) base::Log::Info(kLog, killerRow->PlayerName + " Kill " + deadRow->PlayerName);
    // Has to come before ScoreCheck, which reads the team totals computed here.
    UpdateUiData();
    ScoreCheck();
}

void DeathMatchManager::UpdateUiData() {
    // Totals are added up again from the rows each time, so they stay right after the list has
    // been replaced.
    totalBlueKills = 0;
    totalRedKills = 0;
    for (const PlayerInfo& row : playerInfo) {
        if (row.KillUiObject) {
            SetText(row.KillUiObject->playerKills, std::to_string(row.totalKill));
            SetText(row.KillUiObject->PlayerKd, getKD(row.totalKill, row.totalDeath));
        }
        (row.isBlueTeam ? totalBlueKills : totalRedKills) += row.totalKill;
    }
    // The labels are also seen from the viewer's side: with blue at 7 and red at 4, a red player
    // reads 4 in TotalBlueKillsText and 7 in the other.
    SetText(TotalBlueKillsText, std::to_string(isMyBlueTeam ? totalBlueKills : totalRedKills));
    SetText(TotalRedKillsText, std::to_string(isMyBlueTeam ? totalRedKills : totalBlueKills));
}

std::string DeathMatchManager::getKD(int kills, int deaths) {
    // Without deaths there is nothing to divide by, so 5 kills and 0 deaths show as 5.
    if (deaths <= 0) return std::to_string(kills);
    // Seven significant digits, trailing zeros dropped: 1.5, 0.3333333.
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(static_cast<float>(kills) / static_cast<float>(deaths)));
    return text;
}

void DeathMatchManager::ScoreCheck() {
    // One client decides, so the end is announced from one place. Once the state is Ending,
    // further deaths do not announce it again.
    if (!IsMaster() || state == GameState::Ending) return;
    if (totalBlueKills >= totalWinKills || totalRedKills >= totalWinKills) UpdatePlayers_S(GameState::Ending, playerInfo);
}

void DeathMatchManager::RefreshTimer_R(const ObjectArray& payload) {
    const auto* seconds = payload.empty() ? nullptr : payload[0].As<std::int32_t>();
    // A tick the master sent just before the end arrives after it: the ended clock stays at 00:00.
    if (seconds == nullptr || state == GameState::Ending) return;
    // The master's number is taken as it is, so a lost tick corrects itself with the next one.
    currentMatchTime = *seconds;
    RefreshTimerUI();
}

void DeathMatchManager::RefreshTimerUI() {
    // Anything below zero shows as 00:00, and 125 seconds shows as 02:05.
    const int seconds = std::max(0, currentMatchTime);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    SetText(ui_timer, text);
}

void DeathMatchManager::EndGame() {
    // Only a client that runs the clock has a handle here. When the match ends on kills the clock
    // is still running and would go on sending ticks.
    if (!timerCoroutine.IsEmpty()) StopRoutine(timerCoroutine);
    timerCoroutine = {};
    // A match won on kills still has time left, so the clock is set to 00:00 for both kinds of
    // ending.
    currentMatchTime = 0;
    RefreshTimerUI();
    // The wait runs as its own routine, so the event handler that led here returns at once.
    StartRoutine(LeaveAfterEnd());
}

engine::Routine DeathMatchManager::LeaveAfterEnd() {
    co_await engine::Seconds(3);
    // The result is filled in before the room is left, while playerInfo and the totals still hold
    // the final scores.
    ShowWinLooseScreen();
    if (net::room::RoomClient* room = Room()) {
        // Scene sync is switched off before leaving, so this client stops following the room's
        // scene changes on its way out.
        room->SetAutoSceneSync(false);
        (void)room->LeaveRoom(true);
    }
}

void DeathMatchManager::ShowWinLooseScreen() {
    // Rows from an earlier showing are removed first, or they would appear twice.
    ClearRows(BlueTeamParent_C);
    ClearRows(RedTeamParent_C);
    for (const PlayerInfo& row : playerInfo) {
        // Without a row prefab the table stays empty, but the totals, the image and the popup
        // below are still set.
        if (!KillStatusPrefab_C) break;
        const engine::Ref<engine::SceneObject> made =
            engine::Clone(KillStatusPrefab_C, row.isBlueTeam == isMyBlueTeam ? BlueTeamParent_C : RedTeamParent_C);
        if (!made) continue;
        made->SetActive(true);
        if (const engine::Ref<PlayerKillPrefab> ui = made->Get<PlayerKillPrefab>()) {
            SetText(ui->playerName, row.PlayerName);
            SetText(ui->PlayerKd, getKD(row.totalKill, row.totalDeath));
        }
    }
    // Uses the totals left by the last UpdateUiData; they are not added up again here.
    const int mine = isMyBlueTeam ? totalBlueKills : totalRedKills;
    const int theirs = isMyBlueTeam ? totalRedKills : totalBlueKills;
    SetText(TotalBlueKillsText_C, std::to_string(mine));
    SetText(TotalRedKillsText_C, std::to_string(theirs));
    // A tie counts as a win.
    if (WinnerImage) WinnerImage->SetSprite(engine::SpriteOf(mine < theirs ? LooseImg : winnerImg));
    // Shown last, when its rows, totals and image are already in place.
    if (GameCompletePopup) GameCompletePopup->SetActive(true);
}

}  // namespace game
