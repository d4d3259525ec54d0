#pragma once

#include <netplay/Values.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <net/room/Protocol.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace netplay {

/// How a view's control may move: only "takeover" is used (anyone who asks takes it).
enum class OwnershipOption : std::uint8_t { Fixed = 0, Takeover = 1, Request = 2 };

}  // namespace netplay

template <>
struct engine::EnumNames<netplay::OwnershipOption> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "Fixed"}, {1, "Takeover"}, {2, "Request"}};
        return entries;
    }
};

namespace netplay {

class NetView;

/// Reports about a view, delivered to the components of the view's object that implement it.
class ViewCallbacks {
public:
    virtual ~ViewCallbacks() = default;
    /// After a networked creation, on every client (the creator included), once the object is active.
    virtual void OnNetworkInstantiate(NetView& /*view*/) {}
    /// Control of the view moved (a transfer, or a room object following a new master).
    virtual void OnOwnershipTransferred(NetView& /*view*/, ActorNumber /*previousController*/) {}
    virtual void OnOwnershipTransferFailed(NetView& /*view*/, const std::string& /*reason*/) {}
    /// A buffered call `method` on the view went to the room live but is not kept for later
    /// joiners (the room's cache is full); its controller may send the view's state instead.
    virtual void OnCallNotCached(NetView& /*view*/, const std::string& /*method*/) {}
};

/// The room identity of a networked object: a view id equal on every client, an owner (an
/// actor, or 0 for a room object controlled by the master), the instantiation data, an
/// interest group, the observed stream components and a synchronisation switch.
///
/// Views of objects a scene file places get ids 1.. in the file's object order (depth-first,
/// inactive objects included) when the scene is activated; they are controlled by the master.
/// Views made by `Network::Instantiate` get an id from the creator's range.
class NetView final : public engine::Component {
public:
    /// Components whose `StreamObserver` side writes and reads this view's stream, in order.
    std::vector<engine::Ref<engine::Component>> observed;
    OwnershipOption ownership = OwnershipOption::Fixed;

    NetView() = default;

    void Serialize(engine::Archive& a) {
        a.Field("observed", observed);
        a.Field("ownership", ownership);
        a.Field("synchronization", synchronization_);
    }

    /// 0 while the view is not networked. Inside this class `ViewId` names this function, so the
    /// type is spelled `net::room::ViewId` here.
    [[nodiscard]] net::room::ViewId ViewId() const noexcept { return viewId_; }
    /// The owning actor; 0 for room objects and scene views.
    [[nodiscard]] ActorNumber OwnerActor() const noexcept { return owner_; }
    /// The actor that controls it now: the owner, or the master client for room objects.
    [[nodiscard]] ActorNumber Controller() const;
    [[nodiscard]] ActorNumber Creator() const noexcept { return creator_; }
    [[nodiscard]] bool IsRoomObject() const noexcept { return owner_ == ActorNumber{}; }
    [[nodiscard]] bool IsSceneView() const noexcept { return sceneView_; }
    /// This client controls the view (and is in a room).
    [[nodiscard]] bool OwnedHere() const;
    /// The instantiation data as sent (object[] or null).
    [[nodiscard]] const Value& InstantiationValue() const noexcept { return data_; }
    /// The instantiation data's elements; empty when none was sent.
    [[nodiscard]] const ObjectArray& InstantiationData() const;
    [[nodiscard]] const std::string& TemplatePath() const noexcept { return path_; }

    [[nodiscard]] std::uint8_t Group() const noexcept { return group_; }
    /// The interest group the owner's stream updates go to.
    void SetGroup(std::uint8_t group);
    [[nodiscard]] bool Synchronization() const noexcept { return synchronization_; }
    /// Off: the owner stops streaming this view.
    void SetSynchronization(bool on);

    /// Numbers a view that is not networked yet with an id reserved for it (`RoomClient::
    /// AllocateViewId`), the same on every client that sets it: the view is then found by that
    /// id, owned by the actor of the id's range (the master for the scene range), and streams and
    /// takes calls as a networked view. Refused (false, logged) when the view already has an id,
    /// for an id of no range, or when another view here has that id.
    bool SetViewId(net::room::ViewId viewId);

    /// Gives the view to `actor` (0: the room). Refused by the relay unless this client controls it.
    bool TransferOwnership(ActorNumber actor);

    /// Sends a remote call by the receiving method's name; see `Network::Rpc`.
    template <class... A>
    bool Rpc(const std::string& method, net::room::Target target, A&&... args) const {
        return SendCall(method, target, Arguments(std::forward<A>(args)...));
    }
    bool SendCall(const std::string& method, net::room::Target target, ObjectArray args) const;
    bool RemoveBufferedCalls(const std::string& method) const;

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    friend struct NetViewAccess;
    net::room::ViewId viewId_{};
    ActorNumber owner_{};
    ActorNumber creator_{};
    std::uint8_t group_ = 0;
    bool synchronization_ = true;
    bool sceneView_ = false;
    bool instantiated_ = false;
    bool registered_ = false;
    Value data_;
    std::string path_;
};

}  // namespace netplay
