/*
 * Splits head tracking between the client that controls the character and the copies elsewhere.
 * The owner runs the base tracking after animation and streams its two weights and look point; a
 * copy applies the streamed values instead. Target changes travel as remote calls, which receivers
 * check for their sender and pass straight to the base class. Outside a room each instance counts
 * as owner, so everything runs locally.
 */
#include <game/match/GameScene/AI/MP_vAIHeadTrack.h>

#include <game/match/GameScene/AI/MP_vControlAIShooter.h>

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <netplay/Network.h>

#include <cmath>

namespace game {
namespace {

constexpr const char* kContext = "match.ai";

bool InRoom() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom();
}

}  // namespace

void MP_vAIHeadTrack::Serialize(engine::Archive& a) { kit::AIHeadTrack::Serialize(a); }

void MP_vAIHeadTrack::RegisterRemoteMethods() {
    using M = MP_vAIHeadTrack;
    // These strings must equal the names given to Rpc below.
    netplay::RemoteMethods::Register<M>("vAIHeadTrack_SetMainLookTarget", &M::vAIHeadTrack_SetMainLookTarget);
    netplay::RemoteMethods::Register<M>("vAIHeadTrack_RemoveMainLookTarget", &M::vAIHeadTrack_RemoveMainLookTarget);
}

engine::Ref<netplay::NetView> MP_vAIHeadTrack::View() const { return netplay::Network::ViewOf(*this); }

// In a room, a missing view means not the owner, so such an object neither sends nor runs the base
// tracking.
bool MP_vAIHeadTrack::IsOwner() const {
    if (!InRoom()) return true;
    const engine::Ref<netplay::NetView> view = View();
    return view && view->OwnedHere();
}

void MP_vAIHeadTrack::OnStart() {
    _animator = Owner()->FindInChildren<engine::Animator>(true);
    _character = Get<MP_vControlAIShooter>();
    kit::AIHeadTrack::OnStart();
}

void MP_vAIHeadTrack::OnDestroyed() {
    _animator = {};
    _character = {};
    kit::AIHeadTrack::OnDestroyed();
}

void MP_vAIHeadTrack::OnFixedStep() {
    _updateIK = true;
    kit::AIHeadTrack::OnFixedStep();
}

void MP_vAIHeadTrack::OnAfterAnimation() {
    if (IsOwner()) {
        kit::AIHeadTrack::OnAfterAnimation();
        return;
    }
    // A copy looks with the weights its owner streams.
    if (!updateIK) return;
    UpdateHeadLook(static_cast<float>(engine::Clock::Current().Delta()));
}

bool MP_vAIHeadTrack::GetLookPoint(glm::vec3& point) const {
    const bool found = kit::AIHeadTrack::GetLookPoint(point);
    // Remembers the point for the next stream write. When none is found the previous one stays and
    // goes on being sent.
    if (found && IsOwner()) ownLookPoint_ = point;
    return found;
}

void MP_vAIHeadTrack::SetMainLookTarget(const engine::Ref<engine::SceneObject>& target) {
    // The target travels as its view id, so one without a view, or with id 0, is set on this
    // client only. A null target is not sent either; clearing it on the others takes
    // RemoveMainLookTarget.
    if (target && InRoom() && IsOwner()) {
        const engine::Ref<netplay::NetView> own = View();
        const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(target);
        if (own && view && net::room::Number(view->ViewId()) != 0 &&
            !own->Rpc("vAIHeadTrack_SetMainLookTarget", net::room::Target::Others, net::room::Number(view->ViewId()))) {
            base::Log::Warning(kContext, "the look target of " + std::string(Name()) + " could not be sent");
        }
    }
    kit::AIHeadTrack::SetMainLookTarget(target);
}

void MP_vAIHeadTrack::RemoveMainLookTarget() {
    if (InRoom() && IsOwner()) {
        const engine::Ref<netplay::NetView> own = View();
        if (own && !own->Rpc("vAIHeadTrack_RemoveMainLookTarget", net::room::Target::Others)) {
            base::Log::Warning(kContext, "the look target removal of " + std::string(Name()) + " could not be sent");
        }
    }
    kit::AIHeadTrack::RemoveMainLookTarget();
}

// The reads must keep the order of the writes: head weight, body weight, point.
void MP_vAIHeadTrack::OnSerializeView(netplay::Stream& stream, bool writing) {
    if (!InRoom()) return;
    if (writing) {
        _lookAtPoint = ownLookPoint_;
        stream.Write(currentHeadWeight);
        stream.Write(currentBodyWeight);
        stream.Write(_lookAtPoint);
        return;
    }
    float head = 0.0f;
    float body = 0.0f;
    glm::vec3 point{0.0f};
    // Reading into locals first means a short stream changes nothing.
    if (!stream.Read(head) || !stream.Read(body) || !stream.Read(point)) return;
    // Each value is checked alone: a NaN head weight beside a body weight of 0.5 keeps the old
    // head weight and takes the 0.5.
    if (std::isfinite(head)) currentHeadWeight = head;
    if (std::isfinite(body)) currentBodyWeight = body;
    if (std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z)) _lookAtPoint = point;
}

void MP_vAIHeadTrack::vAIHeadTrack_SetMainLookTarget(int viewId, const netplay::CallInfo& info) {
    // Calls that do not come from this object's controller are dropped, as are ids that can name
    // no view.
    if (!netplay::FromController(info, View(), kContext, Name()) || viewId <= 0) return;
    const engine::Ref<netplay::NetView> view = netplay::Network::Find(netplay::ViewId{viewId});
    if (!view || !view->Owner()) return;  // not here: ignored
    // The base version is called directly, so a received target is applied without going through
    // the sending code again.
    kit::AIHeadTrack::SetMainLookTarget(view->Owner());
}

// Same sender check as for setting a target, and again the base version, so the removal is not
// sent on.
void MP_vAIHeadTrack::vAIHeadTrack_RemoveMainLookTarget(const netplay::CallInfo& info) {
    if (!netplay::FromController(info, View(), kContext, Name())) return;
    kit::AIHeadTrack::RemoveMainLookTarget();
}

}  // namespace game
