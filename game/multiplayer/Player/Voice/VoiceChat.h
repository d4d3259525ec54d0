#pragma once

#include <engine/core/Component.h>

#include <net/room/RoomClient.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The voice slot on a player character: it hears the room's reports while it exists and has
/// no behaviour of its own. Main loop only.
class VoiceChat : public engine::Component, public net::room::RoomCallbacks {
public:
    void Serialize(engine::Archive& /*a*/) {}

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
