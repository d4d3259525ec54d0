/*
 * Declares a scene component that keeps a list of users and a window to show them in. Rows are
 * added, updated and removed through overloads that take either a chat user id or a whole
 * PlayerListInfo record. Opening and closing take a single bool, and DoEnable takes the same bool
 * as a Routine, so that work can be spread over frames. The enum's names are supplied at the end,
 * outside the game namespace.
 */
#pragma once

#include <game/multiplayer/Core/CoreRecords.h>

#include <engine/anim/AnimationPlayer.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>

#include <span>
#include <string>
#include <vector>

namespace game {

class ChatBox;

/// A window listing every user of the room's chat data channel with the scene each is in,
/// fed by the entries players publish there. Opens and closes by an input button (or by
/// call) with an animation and sounds; calls made while it opens or closes are dropped.
class PlayerList : public engine::Component {
public:
    // These numbers are repeated in the EnumNames table below; a value added or renumbered here
    // has to change there too.
    enum class PressType : std::int32_t { OnHold = 0, OnPress = 1, Invoke = 2 };

    engine::Ref<engine::SceneObject> content, rootObj, playerJoinObject;
    PressType openWindow = PressType::OnPress;
    std::string keyToPress = "PlayerList";
    bool autoCloseWithChatBox = true;
    float delayDisable = 2.0f;
    engine::Ref<engine::AnimationPlayer> anim;
    std::string openAnimation = "OpenList", closeAnimation = "CloseList";
    engine::Ref<engine::SoundSource> soundSource;
    engine::Ref<engine::AudioClipAsset> openSound, closeSound;
    float openSoundVolume = 0.5f, closeSoundVolume = 0.5f;
    bool debugging = false;
    bool enableWindow = false;
    engine::Ref<ChatBox> chatbox;
    bool isRunning = false;

    virtual void UpdatePlayer(const PlayerListInfo& info);
    virtual void AddPlayer(const std::string& chatUserId);
    virtual void AddPlayers(const std::vector<std::string>& chatUserIds);
    virtual void AddPlayer(const PlayerListInfo& info);
    virtual void RemovePlayer(const std::string& chatUserId);
    virtual void RemovePlayer(const PlayerListInfo& info);
    virtual void ClearPlayerList(const std::string& ignored);
    virtual void ClearPlayerList();
    virtual void UpdateLocationToGoingToScene();
    virtual void UpdateLocationToCurrentScene();
    [[nodiscard]] virtual std::vector<std::string> GetDataSubScribers() const;
    virtual void SetPlayerList();
    virtual void EnablePlayerListWindow(bool open);
    virtual void PlaySound(const engine::Ref<engine::AudioClipAsset>& clip, float volume);

    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    engine::Routine DoEnable(bool open);
    void Broadcast(const std::string& sceneName);
    engine::ListenerId infoListener_{};
};

}  // namespace game

// A specialisation must be declared before anything uses the template for this type, so it stays
// in the same header as the enum.
template <>
struct engine::EnumNames<game::PlayerList::PressType> {
    static std::span<const EnumEntry> Entries() {
        // Static storage keeps the entries alive after the return; a span over an ordinary local
        // array would dangle.
        static constexpr EnumEntry entries[] = {{0, "OnHold"}, {1, "OnPress"}, {2, "Invoke"}};
        return entries;
    }
};
