/*
 * Uses the owner's write callback as a clock for interest groups. Each tick Regroup sorts the
 * players into bands and subscribes to the groups found, then Rotate picks the group for the
 * owner's own updates. That order matters, because the rotation checks bands against the list
 * Regroup has just rebuilt, while its three counters carry over from tick to tick.
 */
#include <game/multiplayer/Player/NetworkCulling.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <glm/glm.hpp>

#include <algorithm>

namespace game {
namespace {
constexpr const char* kLog = "NetworkCulling";
}  // namespace

void CullDistance::Serialize(engine::Archive& a) {
    a.Field("interest_group", interest_group);
    a.Field("distance", distance);
    a.Field("circleColor", circleColor);
    a.Field("moveSpeed", moveSpeed);
    a.Field("rotateSpeed", rotateSpeed);
}

std::vector<CullDistance> NetworkCulling::DefaultBands() {
    return {CullDistance{1, 15.0f, {0.0f, 1.0f, 0.31764707f, 1.0f}, 6.0f, 6.0f},
            CullDistance{2, 30.0f, {0.0f, 0.023529412f, 0.44705883f, 1.0f}, 5.0f, 5.0f},
            CullDistance{3, 45.0f, {1.0f, 1.0f, 0.0f, 1.0f}, 4.0f, 4.0f}};
}

void NetworkCulling::Serialize(engine::Archive& a) {
    a.Field("show_culling", show_culling);
    a.Field("show_lastGroup", show_lastGroup);
    a.Field("auto_set_groups", auto_set_groups);
    a.Field("cullDistances", cullDistances);
    a.Field("last_group", last_group);
    a.Field("last_moveSpeed", last_moveSpeed);
    a.Field("last_rotateSpeed", last_rotateSpeed);
}

engine::Ref<netplay::NetView> NetworkCulling::View() const {
    return netplay::Network::ViewOf(*this);
}

void NetworkCulling::OnStart() {
    const engine::Ref<netplay::NetView> view = View();
    if (!view || !view->OwnedHere()) SetEnabled(false);
}

void NetworkCulling::OnSerializeView(netplay::Stream& /*stream*/, bool writing) {
    // Only the owner's write callback ticks; a copy, or one not started yet, stays still.
    if (!writing || !IsActiveAndEnabled()) return;
    const engine::Ref<netplay::NetView> view = View();
    // OnStart checked ownership only once, so it is asked again on each tick.
    if (!view || !view->OwnedHere()) return;
    Regroup();
    Rotate(*view);
}

void NetworkCulling::Regroup() {
    _subToGroups.clear();
    _allPlayers = engine::FindObjectsOfType<SyncPlayer>();
    _tmpList.clear();
    const glm::vec3 here = Owner()->GetTransform().Position();
    const auto assign = [](const engine::Ref<SyncPlayer>& player, std::uint8_t group, float move, float rotate) {
        if (const engine::Ref<netplay::NetView> v = netplay::Network::ViewOf(*player)) v->SetGroup(group);
        player->_positionLerpRate = move;
        player->_rotationLerpRate = rotate;
    };
    // The first band that reaches a player takes it out of the list. With the default bands, a
    // player 20 metres away misses 15, is taken by 30 and gets group 2 with both speeds 5.
    for (const CullDistance& band : cullDistances) {
        for (const engine::Ref<SyncPlayer>& player : _allPlayers) {
            if (glm::distance(here, player->Owner()->GetTransform().Position()) <= band.distance) {
                _tmpList.push_back(player);
            }
        }
        if (_tmpList.empty()) continue;
        // Matches are gathered first, since erasing from _allPlayers while the loop above walks it
        // would invalidate its iterators.
        for (const engine::Ref<SyncPlayer>& player : _tmpList) {
            std::erase(_allPlayers, player);
            assign(player, band.interest_group, band.moveSpeed, band.rotateSpeed);
        }
        _tmpList.clear();
        _subToGroups.push_back(band.interest_group);
    }
    if (!_allPlayers.empty()) {
        for (const engine::Ref<SyncPlayer>& player : _allPlayers) {
            assign(player, last_group, last_moveSpeed, last_rotateSpeed);
        }
        _subToGroups.push_back(last_group);
    }
    if (net::room::RoomClient* room = netplay::Network::Room()) {
        room->SubscribeGroups(_subToGroups);
    } else {
        base::Log::Warning(kLog, "no room service to subscribe to interest groups");
    }
}

std::optional<std::uint8_t> NetworkCulling::NextSendGroup() {
    // _finalIndex ends the current sweep; it shrinks by one each sweep and returns to the band
    // count after 0, so near bands come up more often. With the three default bands all in use,
    // fresh counters give 0, 2, 3, 1, then 1, 2, 3, then 1, 2, then 1, then 1, 2, 3, 1.
    const auto bands = static_cast<std::int32_t>(cullDistances.size());
    const std::int32_t c = _cullIndex + 1;
    _cullIndex = c;
    if (c > _finalIndex) {
        _cullIndex = 0;
        _finalIndex = _finalIndex - 1 < 0 ? bands : _finalIndex - 1;
        // While _loops is 0, a sweep opens with group 0 in place of the first band.
        if (_loops == 0) return std::uint8_t{0};
    }
    const std::int32_t index = _cullIndex;
    if (index < bands) {
        const std::uint8_t group = cullDistances[static_cast<std::size_t>(index)].interest_group;
        if (std::find(_subToGroups.begin(), _subToGroups.end(), group) != _subToGroups.end()) return group;
    }
    // The step past the last band ends a full sweep and returns the first group even if nobody is
    // in it.
    if (bands > 0 && _cullIndex == bands && _finalIndex == _cullIndex) {
        _loops = _loops + 1 > 3 ? 0 : _loops + 1;
        return cullDistances.front().interest_group;
    }
    return std::nullopt;
}

void NetworkCulling::Rotate(netplay::NetView& view) {
    const std::optional<std::uint8_t> group = NextSendGroup();
    if (!group) return;
    if (*group != 0) {
        if (net::room::RoomClient* room = netplay::Network::Room()) room->SetSendingToGroup(*group, true);
    }
    view.SetGroup(*group);
}

}  // namespace game
