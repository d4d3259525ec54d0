#pragma once

#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>
#include <netplay/Stream.h>
#include <netplay/TemplatePool.h>
#include <netplay/Values.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/content/Scenes.h>

#include <net/room/RoomClient.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace netplay {

/// Registers netplay's component types (`NetView`) with the content model and netplay as a
/// module of every engine client made afterwards; idempotent. Call at start-up.
void RegisterTypes();

/// The room service for the engine objects of this thread's client. State is per client; the
/// room client is serviced once a frame in the network-send phase (incoming traffic is
/// dispatched there, then due state streams are written and due frames sent).
class Network final {
public:
    /// Makes this client's room client (replacing one made before). Without a clock in the
    /// options it reads the engine client's time source.
    static net::room::RoomClient& Install(net::room::RoomClientOptions options = {});
    /// This client's room client; nullptr before `Install`.
    [[nodiscard]] static net::room::RoomClient* Room();

    /// The pool networked objects are made from and returned to (default: `BuiltinTemplatePool`).
    static void SetTemplatePool(std::shared_ptr<TemplatePool> pool);
    using LevelLoader = std::function<engine::Ref<engine::LoadOperation>(const std::string& level)>;
    /// How a room level is loaded (default: `Scenes::LoadAsync`).
    static void SetLevelLoader(LevelLoader loader);

    /// Creates an object owned by the local player on every client of the room. The copy is set
    /// up and activated before this returns (its creation hook already sees `OwnedHere()`); its
    /// start hook runs on a later frame. Empty, with a logged error, outside a room or when the
    /// template has no `NetView`.
    static engine::Ref<engine::SceneObject> Instantiate(const std::string& path, glm::vec3 position,
                                                        glm::quat rotation, std::uint8_t group = 0,
                                                        Value data = {});
    /// The same for a room object (owner 0, controlled by the master, stays when its creator
    /// leaves). Master only: empty elsewhere.
    static engine::Ref<engine::SceneObject> InstantiateRoomObject(const std::string& path, glm::vec3 position,
                                                                  glm::quat rotation, std::uint8_t group = 0,
                                                                  Value data = {});
    /// Removes a networked object on every client; only its controller may. False when refused.
    static bool Destroy(const engine::Ref<engine::SceneObject>& object);
    /// Removes the object here only, without a message.
    static void DestroyLocal(const engine::Ref<NetView>& view);

    /// The live view with that id, or empty.
    [[nodiscard]] static engine::Ref<NetView> Find(std::int32_t viewId);
    /// The view on the object or its nearest parent.
    [[nodiscard]] static engine::Ref<NetView> ViewOf(const engine::Ref<engine::SceneObject>& object);
    [[nodiscard]] static engine::Ref<NetView> ViewOf(const engine::Component& component);
    /// Live views by id.
    [[nodiscard]] static std::vector<engine::Ref<NetView>> Views();

    /// Sends a remote call on `view`: it runs on every component of the view's object that has
    /// a receiver of that name (overload chosen by the arguments' types), on the clients the
    /// target names. All and AllBuffered run here at once, inside this call, after the call was
    /// queued for the others: what the local receivers send or do while handling it (another
    /// call, leaving the room for a travel) reaches the room after it. Calls reach each other
    /// client in the order they were sent.
    static bool Rpc(const NetView& view, const std::string& method, net::room::Target target, ObjectArray args);

    /// Master only: makes `level` the room's level; every member with auto scene sync loads it.
    /// Incoming room traffic waits during any room-level load and then arrives in order.
    static bool LoadRoomLevel(const std::string& level);
    static void SetDispatchPaused(bool paused);
    [[nodiscard]] static bool DispatchPaused();

    /// Room reports (connection, rooms, players, events...) to a component implementing
    /// `net::room::RoomCallbacks`; any number of targets; a destroyed one is dropped.
    static bool AddCallbackTarget(const engine::Ref<engine::Component>& target);
    static void RemoveCallbackTarget(const engine::Ref<engine::Component>& target);
};

}  // namespace netplay
