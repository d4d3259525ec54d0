#pragma once

#include <character/SimpleTrigger.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Repeats the kit trigger's enter and exit events of its (scene) object on every client of
/// the room. A contact is announced by the client that controls the entering object (so each
/// contact raises the events once per client, not once per client that saw it), and a client
/// raises the local events only for objects it controls or that have no view. Nothing is sent
/// when neither event has a listener bound in content. Main loop only.
class MP_vSimpleTrigger : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    /// The kit trigger on the same object, taken when the component is created.
    engine::Ref<kit::SimpleTrigger> trigger;
    /// The trigger's events have listeners bound in content; set when the component is created.
    bool networkEnabled = false;

    // ---- remote-call receivers (acted on only when the caller controls the named view) ----
    void SyncTriggerEnter(std::int32_t viewId, const netplay::CallInfo& info);
    void SyncTriggerExit(std::int32_t viewId, const netplay::CallInfo& info);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    void Send(const char* method, engine::Collider& other) const;
    [[nodiscard]] engine::Ref<engine::Collider> ColliderOfCall(netplay::ViewId viewId, const netplay::CallInfo& info) const;
};

}  // namespace game
