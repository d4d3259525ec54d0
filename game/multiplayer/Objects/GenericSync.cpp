/*
 * Copies an object's state from the client that controls its view to the others over two paths.
 * The stream carries switches, rates, pose, animator parameters and layer weights; OnSerializeView
 * writes them, ReadStream takes them in the same order, stores the pose as a target and sets
 * animator values at once, and OnFrame then moves the copy towards the target. Remote calls carry
 * what the stream does not: triggers, and an immediate pose when a player enters or leaves. The
 * stream has no names or counts, so both sides must hold the same animator parameters, ignore list
 * and layers.
 */
#include <game/multiplayer/Objects/GenericSync.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr const char* kContext = "GenericSync";

// Without a current client the delta is 0, which makes the smoothing factor 0 and leaves the pose
// where it is.
double FrameDelta() {
    engine::Client* client = engine::Client::Current();
    return client ? client->GetClock().Delta() : 0.0;
}

bool InRoom() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room && room->InRoom();
}

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Besides non-finite parts this rejects a quaternion of almost no length, such as all zeros,
// because callers normalize the result and would divide by about zero. The limit applies to the
// squared length, so it means a length of about 1e-6.
bool Finite(glm::quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           glm::dot(q, q) > 1e-12f;
}

}  // namespace

void GenericSync::Serialize(engine::Archive& a) {
    a.Field("syncPosition", syncPosition);
    a.Field("syncRotation", syncRotation);
    a.Field("syncAnimations", syncAnimations);
    a.Field("syncTriggers", syncTriggers);
    a.Field("ignoreParams", ignoreParams);
    a.Field("syncAnimatorWeights", syncAnimatorWeights);
    a.Field("positionLerpRate", positionLerpRate);
    a.Field("rotationLerpRate", rotationLerpRate);
}

void GenericSync::RegisterRemoteMethods() {
    using netplay::RemoteMethods;
    // The texts must match the names used in the Rpc calls below.
    RemoteMethods::Register<GenericSync>("GenericSync_SetPosRot", &GenericSync::GenericSync_SetPosRot);
    RemoteMethods::Register<GenericSync>("GenericSync_SetTrigger", &GenericSync::GenericSync_SetTrigger);
}

void GenericSync::OnCreate() {
    // The view is set up before the object is activated, so a call that arrives before the
    // start step is already checked against it.
    view_ = netplay::Network::ViewOf(*this);
    anim_ = Get<engine::Animator>();
}

void GenericSync::OnStart() {
    // Looks again for whatever was not found at creation. This has to precede
    // BuildAnimatorParamsDict, which uses both references.
    if (!view_) view_ = netplay::Network::ViewOf(*this);
    if (!anim_) anim_ = Get<engine::Animator>();
    if (anim_) {
        BuildAnimatorParamsDict();
    } else {
        // The owner writes this switch into the stream, so readers learn that no parameter values
        // follow.
        syncAnimations = false;
    }
    const engine::Transform& t = Owner()->GetTransform();
    lastPos_ = t.Position();
    // The targets begin at the object's own pose. Left at their defaults, they would make OnFrame
    // pull a copy to the origin before the first update arrives.
    realPos_ = t.Position();
    realRot_ = t.Rotation();
    StartRoutine(WaitToInitialize());
    // Only the controlling client listens for players coming and going, so one client answers with
    // the pose. `subscribed_` remembers this for OnDestroyed, since ownership may have changed by
    // then.
    if (view_ && view_->OwnedHere() && (syncPosition || syncRotation)) {
        subscribed_ = netplay::Network::AddCallbackTarget(engine::Ref<engine::Component>(this));
    }
}

void GenericSync::OnDestroyed() {
    if (subscribed_) netplay::Network::RemoveCallbackTarget(engine::Ref<engine::Component>(this));
    subscribed_ = false;
}

bool GenericSync::Ignored(const std::string& name) const {
    return std::find(ignoreParams.begin(), ignoreParams.end(), name) != ignoreParams.end();
}

// Builds the list that fixes the order of parameter values in the stream. Parameters Speed
// (float), Jump (trigger) and Grounded (bool) give two entries, Speed then Grounded; Jump gets a
// watch instead, on the owner. An ignored name gets neither, so a differing ignore list would
// shift the values that follow.
void GenericSync::BuildAnimatorParamsDict() {
    animParams_.clear();
    const auto* controller = anim_ ? anim_->Runtime().Controller() : nullptr;
    if (!controller) return;
    const bool owner = view_ && view_->OwnedHere();
    for (const engine::AnimatorParameter& p : controller->parameters) {
        if (Ignored(p.name)) continue;
        switch (p.type) {
            case engine::AnimatorParameterType::Float: animParams_.emplace_back(p.name, ParamType::Float); break;
            case engine::AnimatorParameterType::Int: animParams_.emplace_back(p.name, ParamType::Int); break;
            case engine::AnimatorParameterType::Bool: animParams_.emplace_back(p.name, ParamType::Bool); break;
            case engine::AnimatorParameterType::Trigger:
                if (owner) StartRoutine(SyncTrigger(p.name));
                break;
        }
    }
}

engine::Routine GenericSync::WaitToInitialize() {
    co_await engine::EndOfFrame{};
    co_await engine::EndOfFrame{};
    // Opens the stream in both directions; until then OnSerializeView returns without touching it.
    initialized_ = true;
}

engine::Routine GenericSync::SyncTrigger(std::string name) {
    // One watch per trigger: each time the trigger is seen set, the others are told and the
    // watch begins again (a loop here, so no routine outlives its successor).
    for (;;) {
        // The condition holds its own copy of the name and tests `anim_` on each check, so with no
        // animator the watch just keeps waiting.
        const auto set = [this, name] { return anim_ && anim_->GetBool(name); };
        engine::Until until(set);
        co_await std::move(until);
        if (view_) (void)view_->Rpc("GenericSync_SetTrigger", net::room::Target::Others, name);
        // Waits a frame before watching again; otherwise a trigger still set would satisfy the
        // condition at once and be sent repeatedly within the same frame. If it is still set on
        // the next frame, it is sent again.
        co_await engine::NextFrame{};
    }
}

void GenericSync::NewPlayerEnteredOrLeft() {
    if (!view_) return;
    const engine::Transform& t = Owner()->GetTransform();
    (void)view_->Rpc("GenericSync_SetPosRot", net::room::Target::Others, t.Position(), t.Rotation());
}

void GenericSync::OnPlayerEntered(const net::room::Player&) { NewPlayerEnteredOrLeft(); }
void GenericSync::OnPlayerLeft(const net::room::Player&) { NewPlayerEnteredOrLeft(); }

void GenericSync::OnSerializeView(netplay::Stream& stream, bool writing) {
    if (!initialized_ || !InRoom()) return;
    if (!writing) {
        ReadStream(stream);
        return;
    }
    const engine::Transform& t = Owner()->GetTransform();
    // The switches go first because the reader uses them to know which values follow. The six
    // values are written even when everything is switched off.
    stream.Write(syncPosition);
    stream.Write(syncRotation);
    stream.Write(syncAnimations);
    stream.Write(syncAnimatorWeights);
    stream.Write(positionLerpRate);
    stream.Write(rotationLerpRate);
    if (syncPosition) {
        stream.Write(t.Position());
        stream.Write((t.Position() - lastPos_) * static_cast<float>(FrameDelta()));
    }
    if (syncRotation) stream.Write(t.Rotation());
    // With no animator the stream ends after the pose, whatever the two animator switches say;
    // ReadStream stops at the same place when its copy has none.
    if (!anim_) return;
    if (syncAnimations) {
        for (const auto& [name, type] : animParams_) {
            switch (type) {
                case ParamType::Float: {
                    const float v = anim_->GetFloat(name);
                    // Near-zero noise travels as an exact zero.
                    stream.Write(v > -0.05f && v < 0.05f ? 0.0f : v);
                    break;
                }
                case ParamType::Int: stream.Write(static_cast<std::int32_t>(anim_->GetInt(name))); break;
                case ParamType::Bool: stream.Write(anim_->GetBool(name)); break;
            }
        }
    }
    if (syncAnimatorWeights) {
        for (int layer = 0; layer < anim_->LayerCount(); ++layer) stream.Write(anim_->GetLayerWeight(layer));
    }
}

void GenericSync::ReadStream(netplay::Stream& stream) {
    // A missing, mistyped or non-finite value ends this update; the next one starts afresh.
    const auto fail = [this](const char* what) {
        base::Log::Error(kContext, Owner()->Name() + ": a state update with " + what + " was ignored from there on");
    };
    // The header is read into locals and checked as a whole, so a broken one leaves the current
    // switches and rates untouched.
    bool position = false, rotation = false, animations = false, weights = false;
    float positionRate = 0, rotationRate = 0;
    if (!stream.Read(position) || !stream.Read(rotation) || !stream.Read(animations) || !stream.Read(weights) ||
        !stream.Read(positionRate) || !stream.Read(rotationRate)) {
        return fail("a missing or mistyped switch");
    }
    if (!std::isfinite(positionRate) || !std::isfinite(rotationRate)) return fail("a rate that is not finite");
    // The sender's settings replace the local ones, and the later steps here and in OnFrame go by
    // them. A value set on a copy therefore lasts until the next update.
    syncPosition = position;
    syncRotation = rotation;
    syncAnimations = animations;
    syncAnimatorWeights = weights;
    positionLerpRate = positionRate;
    rotationLerpRate = rotationRate;
    if (syncPosition) {
        glm::vec3 p{0.0f}, v{0.0f};
        // Position and velocity are both read before either is stored, so a bad pair leaves the
        // old target in place.
        if (!stream.Read(p) || !stream.Read(v)) return fail("a missing position");
        if (!Finite(p) || !Finite(v)) return fail("a position that is not finite");
        realPos_ = p;
        velocity_ = v;
    }
    if (syncRotation) {
        glm::quat r{1.0f, 0.0f, 0.0f, 0.0f};
        if (!stream.Read(r)) return fail("a missing rotation");
        if (!Finite(r)) return fail("a rotation that is not finite");
        // Only the target changes here; OnFrame turns the copy towards it.
        realRot_ = glm::normalize(r);
    }
    if (!anim_) return;
    if (syncAnimations) {
        // Walks the same list as the writer, one value per entry, and must consume each of them or
        // the layer weights after it would be read from the wrong place.
        for (const auto& [name, type] : animParams_) {
            switch (type) {
                case ParamType::Float: {
                    float v = 0;
                    if (!stream.Read(v)) return fail("a missing animator float");
                    if (!std::isfinite(v)) return fail("an animator float that is not finite");
                    anim_->SetFloat(name, v);
                    break;
                }
                case ParamType::Int: {
                    std::int32_t v = 0;
                    if (!stream.Read(v)) return fail("a missing animator int");
                    anim_->SetInt(name, v);
                    break;
                }
                case ParamType::Bool: {
                    bool v = false;
                    if (!stream.Read(v)) return fail("a missing animator bool");
                    anim_->SetBool(name, v);
                    break;
                }
            }
        }
    }
    if (syncAnimatorWeights) {
        for (int layer = 0; layer < anim_->LayerCount(); ++layer) {
            float w = 0;
            if (!stream.Read(w)) return fail("a missing layer weight");
            if (!std::isfinite(w)) return fail("a layer weight that is not finite");
            anim_->SetLayerWeight(layer, w);
        }
    }
}

void GenericSync::OnFrame() {
    // The controlling client moves the object itself, and smoothing there would drag it back to an
    // old target.
    if (!view_ || view_->OwnedHere()) return;
    engine::Transform& t = Owner()->GetTransform();
    const float dt = static_cast<float>(FrameDelta());
    if (syncPosition) {
        // Under 2 units the copy glides; from 2 units on it jumps, so a teleport is not shown as a
        // long slide. At 0.02 s and a rate of 17 it covers 0.34 of the remaining way in a frame.
        // At 0.1 s the product is 1.7, and the clamp to 1 keeps it from overshooting.
        if (glm::distance(t.Position(), realPos_) < 2.0f) {
            t.SetPosition(glm::mix(t.Position(), realPos_, std::clamp(dt * positionLerpRate, 0.0f, 1.0f)));
        } else {
            t.SetPosition(realPos_);
        }
    }
    if (syncRotation) {
        t.SetRotation(glm::slerp(t.Rotation(), realRot_, std::clamp(dt * rotationLerpRate, 0.0f, 1.0f)));
    }
}

// ---- remote calls ------------------------------------------------------------------------------

bool GenericSync::FromController(const netplay::CallInfo& info) const {
    return netplay::FromController(info, view_, kContext, Owner()->Name());
}

void GenericSync::GenericSync_SetPosRot(glm::vec3 position, glm::quat rotation, const netplay::CallInfo& info) {
    // The sender is checked before the values, so a call from another client changes nothing.
    if (!FromController(info)) return;
    if (!Finite(position) || !Finite(rotation)) {
        base::Log::Error(kContext, Owner()->Name() + ": a pose that is not finite was ignored");
        return;
    }
    // Snapping the target too keeps the smoothing from pulling the copy back.
    realPos_ = position;
    realRot_ = glm::normalize(rotation);
    Owner()->GetTransform().SetPositionAndRotation(position, realRot_);
}

void GenericSync::GenericSync_SetTrigger(std::string name, const netplay::CallInfo& info) {
    if (!FromController(info) || !anim_) return;
    // A copy that was not owned at start has no trigger watches, so setting the trigger here does
    // not send it out again.
    anim_->SetTrigger(name);
}

}  // namespace game
