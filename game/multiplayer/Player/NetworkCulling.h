#pragma once

#include <game/multiplayer/Player/SyncPlayer.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/Color.h>
#include <netplay/NetView.h>
#include <netplay/Stream.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// One distance band of `NetworkCulling`: characters within `distance` metres of the owner's
/// character get `interest_group` and these smoothing speeds.
struct CullDistance {
    std::uint8_t interest_group = 0;
    float distance = 10.0f;
    /// Editor drawing only.
    engine::Color circleColor{0.0f, 1.0f, 0.0f, 1.0f};
    float moveSpeed = 5.0f;
    float rotateSpeed = 5.0f;

    void Serialize(engine::Archive& a);
};

/// Sorts the scene's player characters into distance bands around the owner's character,
/// subscribes this client to the bands' interest groups and rotates the group the owner's own
/// state updates go to, so near players hear from it more often than far ones.
///
/// Observed by the character's view after `SyncPlayer`; it writes and reads no stream values
/// and uses the owner's write callback as its tick (network-send phase, main loop). On a
/// remote copy it disables itself at start and never runs. Groups are only ever subscribed to,
/// never unsubscribed.
class NetworkCulling : public engine::Component, public netplay::StreamObserver {
public:
    /// The default bands, nearest first: a character falls into the first band that reaches it.
    [[nodiscard]] static std::vector<CullDistance> DefaultBands();

    bool show_culling = true;
    bool show_lastGroup = false;
    bool auto_set_groups = true;
    std::vector<CullDistance> cullDistances = DefaultBands();
    /// The group of characters beyond every band, and their speeds.
    std::uint8_t last_group = 255;
    float last_moveSpeed = 3.0f;
    float last_rotateSpeed = 3.0f;

    /// The groups found in use at the last regrouping, in band order.
    std::vector<std::uint8_t> _subToGroups;
    std::int32_t _cullIndex = 0;
    std::int32_t _finalIndex = 0;
    std::int32_t _loops = 0;
    std::vector<engine::Ref<SyncPlayer>> _allPlayers;
    std::vector<engine::Ref<SyncPlayer>> _tmpList;

    void Serialize(engine::Archive& a);
    void OnSerializeView(netplay::Stream& stream, bool writing) override;

    /// One step of the sending rotation: the group the owner's updates go to now, or none when
    /// this step keeps the view's group. Advances `_cullIndex`, `_finalIndex` and `_loops`.
    [[nodiscard]] std::optional<std::uint8_t> NextSendGroup();

protected:
    void OnStart() override;

private:
    void Regroup();
    void Rotate(netplay::NetView& view);
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
};

}  // namespace game
