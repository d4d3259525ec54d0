#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>
#include <netplay/Values.h>

#include <string>
#include <string_view>

namespace game {

/// How the level's props agree in a room. The master (who controls the scene's views) is the
/// props' authority: it runs them from its own view of the level and, after every change,
/// keeps the prop's latest state as one buffered call, so players in the room follow it and
/// late joiners start from it. A member's input on a prop (a press) goes to the master, which
/// checks the member is at the prop before acting on it.
namespace PropNetwork {

/// The prop's view while this client is in a room; none offline or without a view.
[[nodiscard]] engine::Ref<netplay::NetView> SharedView(const engine::Component& prop);

/// On the view's controller in a room: replaces the prop's buffered `method` with this one, so
/// the room and later joiners get the prop's latest state. Elsewhere nothing.
void ShareState(const engine::Component& prop, const std::string& method, netplay::ObjectArray args);

/// A state call the prop accepts: only from its view's controller (logs the refusal).
[[nodiscard]] bool FromAuthority(const engine::Component& prop, const netplay::CallInfo& info);

/// True when this client controls the prop's view in a room (it acts for the room).
[[nodiscard]] bool IsAuthority(const engine::Component& prop);

/// The networked player character that `actor` controls; none when it has none here.
[[nodiscard]] engine::Ref<engine::SceneObject> CharacterOf(netplay::ActorNumber actor);

/// The room's clock in seconds (0 outside a room).
[[nodiscard]] double RoomTime();

}  // namespace PropNetwork

}  // namespace game
