#pragma once

#include <game/multiplayer/Core/ChatBox.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <string>

namespace engine {
class Archive;
}

namespace game {

/// The death announcements of the room's data channel as a small list of lines: each "DEATH"
/// message adds a copy of `deathMessage` under `content` that goes after
/// `messageDestroyTime` seconds; the list (`scrollView`) shows on any broadcast and hides
/// again once its last line has gone. Bind `ReceiveBroadCastMessage` to the chat client's
/// broadcast event. Main loop only.
class BroadcastReceiver : public engine::Component {
public:
    engine::Ref<engine::SceneObject> scrollView;
    engine::Ref<engine::SceneObject> content;
    float messageDestroyTime = 15.0f;
    /// The line template; its text label is on it or among its children.
    engine::Ref<engine::SceneObject> deathMessage;
    bool isEnabled = false;

    virtual void ReceiveBroadCastMessage(const BroadCastMessage& message);
    virtual void InstantiateDeathMessage(const std::string& text);

    void Serialize(engine::Archive& a);

protected:
    void OnCreate() override;
    void OnFrame() override;
};

}  // namespace game
