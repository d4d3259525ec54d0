/*
 * Polls the room each frame, shows the head count of the room or of one team, and raises events as
 * the room's total crosses two thresholds. The thresholds use the total even when the labels show
 * a team.
 */
#include <game/lobby/UI/Generics/Trackers/TrackPlayerCount.h>

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

namespace game {

void TrackPlayerCount::Serialize(engine::Archive& a) {
    a.Field("texts", texts);
    a.Field("teamName", teamName);
    a.Field("executeEventAtPlayerCount", executeEventAtPlayerCount);
    a.Field("useRoomOwnerShip", useRoomOwnerShip);
    a.Field("isOwner", isOwner);
    a.Field("reachPlayerCount", reachPlayerCount);
    a.Field("fallBelowCount", fallBelowCount);
    a.Field("ReachedPlayerCount", ReachedPlayerCount);
    a.Field("ReachedFallPlayerCount", ReachedFallPlayerCount);
    a.Field("OnCountChanged", OnCountChanged);
    a.Field("logic", logic);
    a.Method("EnableReachPlayerCountEvent", &TrackPlayerCount::EnableReachPlayerCountEvent);
}

void TrackPlayerCount::OnStart() {
    if (!logic) logic = lobby::FindLogic();
}

void TrackPlayerCount::OnFrame() {
    if (!lobby::IsConnected() || !lobby::InRoom()) {
        SetText("0");
        return;
    }
    const int count = lobby::PlayerCount();
    DisplayCount(count);
    if (!executeEventAtPlayerCount) return;
    // With useRoomOwnerShip set, the master flag must equal isOwner, so isOwner false means the
    // events are for non-masters.
    const bool allowed = !useRoomOwnerShip || lobby::IsMaster() == isOwner;
    // With the defaults 4 and 2, it fires at 4, stays latched at 3 and 2, and releases at 1. The
    // latch moves even when the event is not allowed.
    if (!_reachedCount && count >= reachPlayerCount) {
        _reachedCount = true;
        if (allowed) ReachedPlayerCount.Raise();
    } else if (_reachedCount && count < fallBelowCount) {
        _reachedCount = false;
        if (allowed) ReachedFallPlayerCount.Raise();
    }
}

void TrackPlayerCount::DisplayCount(int count) {
    if (teamName.empty()) {
        SetText(std::to_string(count));
        return;
    }
    int inTeam = 0;
    if (logic && lobby::Room()) {
        for (const net::room::Player& p : lobby::Room()->Players()) inTeam += logic->GetUserTeamName(p.userId) == teamName;
    }
    SetText(std::to_string(inTeam));
    // OnCountChanged belongs to team mode, since the whole-room path has already returned.
    if (inTeam != _prevCount) {
        _prevCount = inTeam;
        OnCountChanged.Raise(inTeam);
    }
}

void TrackPlayerCount::SetText(std::string text) { lobby::SetLabels(texts, text); }

void TrackPlayerCount::EnableReachPlayerCountEvent(bool on) {
    executeEventAtPlayerCount = on;
    // Clearing the latch lets the event fire again on re-enabling if the room is still full
    // enough.
    if (!on) _reachedCount = false;
}

}  // namespace game
