/*
 * Declares the netplay state that belongs to one engine client: its room client, the views it
 * knows by id, the level load in progress and the log keys already used. State::Get() hands out
 * the calling thread's instance, so callers reach it without passing it around. The handlers from
 * OnJoinedRoom to OnLoadLevel take what the room client reports. NetViewAccess lets this code fill
 * in a view's private fields.
 */
#pragma once

#include <netplay/Network.h>

#include <engine/core/Client.h>
#include <engine/content/Scene.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace netplay {

/// netplay's own access to a view's fields.
struct NetViewAccess {
    // Fills eight fields in one go and leaves registered_ alone, which is reached through
    // Registered(). Data and path are taken by value and moved into the view.
    static void Setup(NetView& v, ViewId viewId, ActorNumber owner, ActorNumber creator, std::uint8_t group,
                      Value data, std::string path, bool instantiated, bool sceneView) {
        v.viewId_ = viewId;
        v.owner_ = owner;
        v.creator_ = creator;
        v.group_ = group;
        v.data_ = std::move(data);
        v.path_ = std::move(path);
        v.instantiated_ = instantiated;
        v.sceneView_ = sceneView;
    }
    static void SetOwner(NetView& v, ActorNumber owner) { v.owner_ = owner; }
    // Returns a reference, so callers use it to set the flag as well as to read it.
    static bool& Registered(NetView& v) { return v.registered_; }
    static bool Instantiated(const NetView& v) { return v.instantiated_; }
};

namespace detail {

// A forward declaration is enough here, because a shared_ptr member may point to an incomplete
// type.
class Bridge;

/// One client's netplay state, kept as an extension of its engine client.
struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    /// This thread's client's state (made on first use).
    static State& Get();

    std::unique_ptr<net::room::RoomClient> room;
    std::shared_ptr<Bridge> bridge;
    std::shared_ptr<TemplatePool> pool;
    Network::LevelLoader loader;
    // Holds at most one view per id, and iterates in ascending id order.
    std::map<ViewId, engine::Ref<NetView>> views;
    std::vector<engine::Ref<engine::Component>> targets;
    std::vector<engine::Ref<engine::Scene>> numbered;
    engine::Ref<engine::LoadOperation> levelLoad;
    std::set<std::string> loggedOnce;

    // Also false while there is no room client, so callers need no null test of their own.
    [[nodiscard]] bool InRoom() const { return room && room->InRoom(); }
    void LogOnce(const std::string& key, const std::string& line);

    bool Register(const engine::Ref<NetView>& view);
    void Unregister(NetView& view);
    [[nodiscard]] engine::Ref<NetView> Find(ViewId viewId);
    void NumberScene(const engine::Ref<engine::Scene>& scene);
    void Frame();

    engine::Ref<engine::SceneObject> Create(const std::string& path, glm::vec3 position, glm::quat rotation,
                                            std::uint8_t group, Value data, bool roomObject);
    void Release(const engine::Ref<NetView>& view);

    // what the room client reports
    void OnJoinedRoom();
    void OnLeftRoom();
    void OnInstantiate(const net::room::InstantiateData& d);
    void OnDestroy(ViewId viewId);
    void OnRemoteCall(const net::room::RemoteCall& call);
    void OnStream(const net::room::StreamData& s);
    std::optional<ObjectArray> WriteStream(ViewId viewId);
    void OnOwnershipTransferred(ViewId viewId, ActorNumber previous, ActorNumber now);
    void OnOwnershipTransferFailed(ViewId viewId, const std::string& reason);
    void OnCallNotCached(ViewId viewId, const std::string& method);
    void OnLoadLevel(const std::string& level);
};

}  // namespace detail
}  // namespace netplay
