/*
 * Runs a countdown either on local frame time or on the room's server clock. Starting sets the
 * time, and the master of a synchronised count also publishes its start in the room properties,
 * from which the other clients start their own. Each frame then computes the remaining time,
 * formats it, raises the change event and ends the count at zero. Stopping and ending both reset
 * the state before their event is raised.
 */
#include <game/lobby/UI/Generics/GenericCountDown.h>

#include <game/lobby/UI/Core/LobbyRoom.h>

#include <base/Format.h>
#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Graphic.h>
#include <netplay/Network.h>

#include <cmath>

namespace game {

namespace {

constexpr std::string_view kLog = "game.lobby";
constexpr const char* kSyncTime = "SYNC_TIME";
constexpr const char* kSyncStarted = "SYNC_TIMER_STARTED";

std::string TwoDigits(std::int64_t n) { return base::FormatNumber(n, "00"); }

}  // namespace

void GenericCountDown::Serialize(engine::Archive& a) {
    a.Field("useRoomOwnerShip", useRoomOwnerShip);
    a.Field("ifIsOwner", ifIsOwner);
    a.Field("startTime", startTime);
    a.Field("countSpeed", countSpeed);
    a.Field("syncWithRoomServer", syncWithRoomServer);
    a.Field("startType", startType);
    a.Field("numberType", numberType);
    a.Field("texts", texts);
    a.Field("soundSource", soundSource);
    a.Field("tickClip", tickClip);
    a.Field("OnStartCounting", OnStartCounting);
    a.Field("OnStopCounting", OnStopCounting);
    a.Field("OnNumberChange", OnNumberChange);
    a.Field("OnZero", OnZero);
    a.Field("debugging", debugging);
    a.Method("StartCounting", &GenericCountDown::StartCounting);
    a.Method("StopCounting", &GenericCountDown::StopCounting);
    a.Method("TimerEnded", &GenericCountDown::TimerEnded);
    a.Method("SetTime", &GenericCountDown::SetTime);
    a.Method("SetStartTime", &GenericCountDown::SetStartTime);
    a.Method("SubtractTime", &GenericCountDown::SubtractTime);
}

GenericCountDown::Shown GenericCountDown::Format(float seconds, NumberType type) {
    switch (type) {
        case NumberType::WholeNumber: {
            // So 2.5 shows 2 and 3.5 shows 4. Adding zero below turns a negative zero into a plain
            // one, so -0.3 shows 0 without a sign.
            const float whole = std::nearbyint(seconds);  // halves to the even neighbour
            return {base::ToText(whole + 0.0f, base::Culture::Invariant()), whole};
        }
        case NumberType::Raw: return {base::ToText(seconds, base::Culture::Invariant()), seconds};
        case NumberType::FullTime:
        case NumberType::AbbreviatedTime: {
            // The components of a time span: minutes within the hour, seconds, milliseconds;
            // a negative span keeps its sign in every component.
            const auto totalMs = static_cast<std::int64_t>(static_cast<double>(seconds) * 1000.0);
            const std::int64_t ms = totalMs % 1000;
            const std::int64_t secs = (totalMs / 1000) % 60;
            const std::int64_t mins = (totalMs / 60000) % 60;
            std::string text = TwoDigits(mins) + ":" + TwoDigits(secs);
            if (type == NumberType::FullTime) text += ":" + TwoDigits(ms);
            // For 75.5 s the parts are 1 minute, 15 seconds and 500 milliseconds. The number
            // returned is the 15, so even the form with milliseconds ticks once a second.
            return {std::move(text), static_cast<float>(secs)};
        }
    }
    return {};
}

void GenericCountDown::OnStart() {
    if (syncWithRoomServer) {
        subscribed_ = netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this));
        // The properties may already hold a running count, and no update would announce it. If
        // this starts the count, the StartCounting below returns at once.
        OnRoomPropertiesUpdate({});
    }
    if (startType == CounterStartType::Immediately) StartCounting();
    if (soundSource && tickClip) soundSource->SetClip(engine::ClipOf(tickClip));
}

void GenericCountDown::OnDestroyed() {
    if (subscribed_) netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    subscribed_ = false;
}

void GenericCountDown::StartCounting() {
    // A running count is not restarted, which lets repeated property updates call this freely.
    if (_startCounting || !IsActiveAndEnabled()) return;
    _time = startTime;
    // Each synchronised count runs from the start value it began with.
    _startTime = 0;
    if (syncWithRoomServer && lobby::IsMaster()) {
        net::room::RoomClient* room = lobby::Room();
        _syncedStartTime = room->ServerTime();
        _haveSyncedStart = true;
        net::room::Properties changes{{kSyncTime, net::room::Value(_syncedStartTime)}};
        const auto& current = room->CurrentRoom()->properties;
        // The started mark is written only when absent, while the start time is written on every
        // start by the master.
        if (!current.contains(kSyncStarted)) changes.emplace(kSyncStarted, net::room::Value(true));
        (void)room->SetRoomProperties(changes);
    }
    _startCounting = true;
    _actualTime = _time;
    _prevTime = _time;
    if (debugging) base::Log::Info(kLog, "count-down started at " + base::ToText(_time));
    OnStartCounting.Raise();
}

void GenericCountDown::Reset() {
    _startCounting = false;
    _time = startTime;
    _actualTime = startTime;
    _prevTime = startTime;
    // A start time left from this count would let the next one begin from an outdated moment.
    _haveSyncedStart = false;
}

void GenericCountDown::StopCounting() {
    if (!_startCounting) return;
    Reset();
    RemoveRoomProperties();
    OnStopCounting.Raise();
}

// The order matters: after the reset a listener of OnZero may start a new count, and since the
// properties are cleared first, that count's own entries are not wiped.
void GenericCountDown::TimerEnded() {
    Reset();
    RemoveRoomProperties();
    OnZero.Raise();
}

void GenericCountDown::RemoveRoomProperties() {
    // Only the master clears the shared entries; other clients reset just their local state.
    if (!syncWithRoomServer || !lobby::IsMaster()) return;
    (void)lobby::Room()->SetRoomProperties({{kSyncTime, net::room::Value()}, {kSyncStarted, net::room::Value()}});
}

void GenericCountDown::SetTexts(const std::string& text) {
    for (const engine::Ref<ui::Label>& label : texts) {
        if (label) label->SetText(text);
    }
}

void GenericCountDown::PlayAudioClip() {
    if (soundSource && soundSource->Clip()) soundSource->Play();
}

// Reads the room's full properties, not the changed ones passed in, which is why callers may pass
// an empty set.
void GenericCountDown::OnRoomPropertiesUpdate(const net::room::Properties&) {
    const auto* room = lobby::Room();
    if (!room || !room->InRoom() || !room->CurrentRoom()) return;
    const auto& properties = room->CurrentRoom()->properties;
    const auto time = properties.find(kSyncTime);
    if (time != properties.end()) {
        // A value that can't be read as a number leaves the earlier start time as it was.
        if (const std::optional<double> at = lobby::ReadNumber(time->second)) {
            _syncedStartTime = *at;
            _haveSyncedStart = true;
        }
    }
    // A count starts only with its start time: without it the remaining time is unknown.
    if (properties.contains(kSyncStarted) && _haveSyncedStart) StartCounting();
}

void GenericCountDown::OnFrame() {
    if (!_startCounting) return;
    if (syncWithRoomServer) {
        if (_startTime == 0) _startTime = _time;
        net::room::RoomClient* room = lobby::Room();
        const double now = room ? room->ServerTime() : _syncedStartTime;
        // Recomputed from the server clock each frame, so frame errors don't add up. With a start
        // value of 6, a shared start at 100 and a clock of 102.5, 3.5 remains. countSpeed plays no
        // part here.
        _time = static_cast<float>(_startTime - (now - _syncedStartTime));
    } else {
        _time -= static_cast<float>(engine::Clock::Current().Delta()) * countSpeed;
    }
    Shown shown = Format(_time, numberType);
    _actualTime = shown.number;
    _timeString = std::move(shown.text);
    // The shown number is compared, not the raw time. From 6 in whole numbers, the first tick
    // comes when the time falls below 5.5 and the display turns to 5.
    if (_actualTime != _prevTime) {
        _prevTime = _actualTime;
        PlayAudioClip();
        OnNumberChange.Raise(_time);
    }
    // Written even when the number is unchanged, because the milliseconds in the text may have
    // moved.
    if (!texts.empty()) SetTexts(_timeString);
    if (_time <= 0) {
        // With useRoomOwnerShip set, a client whose master status differs from ifIsOwner ends with
        // OnStopCounting instead of OnZero.
        if (useRoomOwnerShip && lobby::IsMaster() != ifIsOwner) {
            StopCounting();
        } else {
            TimerEnded();
        }
    }
}

}  // namespace game
