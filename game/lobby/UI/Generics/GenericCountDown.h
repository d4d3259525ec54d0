#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <net/room/RoomClient.h>

#include <span>
#include <string>
#include <vector>


namespace game {

enum class CounterStartType : std::int32_t { Immediately = 0, OnCall = 1 };
enum class NumberType : std::int32_t { WholeNumber = 0, FullTime = 1, AbbreviatedTime = 2, Raw = 3 };

/// Counts a time down from `startTime`, shows it in one of four forms on `texts`, ticks at every
/// change of the shown number and fires its events at start, stop, change and zero. With
/// `syncWithRoomServer` every client of the room counts from the master's start on the room's
/// clock ("SYNC_TIME", "SYNC_TIMER_STARTED"), so a late joiner shows the true remaining time.
/// Main loop only.
class GenericCountDown : public engine::Component, public net::room::RoomCallbacks {
public:
    bool useRoomOwnerShip = false;
    bool ifIsOwner = false;
    float startTime = 6.0f;
    float countSpeed = 1.0f;
    bool syncWithRoomServer = false;
    CounterStartType startType = CounterStartType::OnCall;
    NumberType numberType = NumberType::WholeNumber;
    std::vector<engine::Ref<ui::Label>> texts;
    engine::Ref<engine::SoundSource> soundSource;
    engine::Ref<engine::AudioClipAsset> tickClip;
    engine::ContentEvent<> OnStartCounting, OnStopCounting;
    engine::ContentEvent<float> OnNumberChange;
    engine::ContentEvent<> OnZero;
    bool debugging = false;

    void Serialize(engine::Archive& a);

    virtual void SetTime(float time) { _time = time; }
    virtual void SetStartTime(float time) { startTime = time; }
    virtual void SubtractTime(float amount) { _time -= amount; }
    virtual void SetClip(engine::Ref<engine::AudioClipAsset> clip) { tickClip = std::move(clip); }
    virtual void SetAudioSource(engine::Ref<engine::SoundSource> source) { soundSource = std::move(source); }
    virtual void StartCounting();
    virtual void StopCounting();
    virtual void TimerEnded();
    virtual void RemoveRoomProperties();
    virtual void SetTexts(const std::string& text);
    virtual void PlayAudioClip();
    void OnRoomPropertiesUpdate(const net::room::Properties& changed) override;
    /// A joiner finds a shared count already running in the room's properties.
    void OnJoinedRoom() override { OnRoomPropertiesUpdate({}); }

    [[nodiscard]] bool IsCounting() const noexcept { return _startCounting; }
    [[nodiscard]] float CurrentTime() const noexcept { return _time; }
    [[nodiscard]] const std::string& TimeString() const noexcept { return _timeString; }

    /// The shown text of `seconds` in `type`, and the number it stands for.
    struct Shown {
        std::string text;
        float number = 0;
    };
    [[nodiscard]] static Shown Format(float seconds, NumberType type);

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void Reset();
    bool _startCounting = false;
    float _time = 0, _actualTime = 0, _prevTime = 0;
    std::string _timeString;
    float _startTime = 0;
    double _syncedStartTime = 0;
    bool _haveSyncedStart = false;
    bool subscribed_ = false;
};

}  // namespace game

template <>
struct engine::EnumNames<game::CounterStartType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "Immediately"}, {1, "OnCall"}};
        return entries;
    }
};

template <>
struct engine::EnumNames<game::NumberType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "WholeNumber"}, {1, "FullTime"}, {2, "AbbreviatedTime"}, {3, "Raw"}};
        return entries;
    }
};
