#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>
#include <string>
#include <vector>

namespace game {

using NetworkGameObjectInvoke = engine::ContentEvent<engine::Ref<engine::SceneObject>>;
using NetworkFloatInvoke = engine::ContentEvent<float>;

/// Scene events raised on every client of the room through calls on this object's (scene)
/// view. With `syncCrossScenes` the calls are buffered for late joiners and the master records
/// each one in the scene database for later visitors; the replay raises the events again
/// without sending or recording anything. Event numbers outside the ranges raise nothing.
/// Main loop only.
class CallNetworkEvents : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    bool syncCrossScenes = true;
    /// Names and places the object in the scene database (this object when unset).
    engine::Ref<engine::SceneObject> holder;
    engine::ContentEvent<> NetworkInvoke1;
    engine::ContentEvent<> NetworkInvoke2;
    engine::ContentEvent<> NetworkInvoke3;
    engine::ContentEvent<> NetworkInvoke4;
    engine::ContentEvent<> NetworkInvoke5;
    NetworkGameObjectInvoke NetworkGameObjectInvoke1;
    NetworkGameObjectInvoke NetworkGameObjectInvoke2;
    NetworkGameObjectInvoke NetworkGameObjectInvoke3;
    NetworkGameObjectInvoke NetworkGameObjectInvoke4;
    NetworkFloatInvoke NetworkSingleInvoke1;

    // entry points bound to scene events
    virtual void CallNetworkInvoke1() { InvokeEvent(1); }
    virtual void CallNetworkInvoke2() { InvokeEvent(2); }
    virtual void CallNetworkInvoke3() { InvokeEvent(3); }
    virtual void CallNetworkInvoke4() { InvokeEvent(4); }
    virtual void CallNetworkInvoke5() { InvokeEvent(5); }
    virtual void InvokeEvent(std::int32_t number);
    virtual void CallGameObjectInvoke1(engine::Ref<engine::SceneObject> target) { InvokeGameObjectEvent(target, 1); }
    virtual void CallGameObjectInvoke2(engine::Ref<engine::SceneObject> target) { InvokeGameObjectEvent(target, 2); }
    virtual void CallGameObjectInvoke3(engine::Ref<engine::SceneObject> target) { InvokeGameObjectEvent(target, 3); }
    virtual void CallGameObjectInvoke4(engine::Ref<engine::SceneObject> target) { InvokeGameObjectEvent(target, 4); }
    virtual void InvokeGameObjectEvent(const engine::Ref<engine::SceneObject>& target, std::int32_t number);
    virtual void CallFloatInvoke1(float value) { InvokeSingleEvent(value, 1); }
    virtual void InvokeSingleEvent(float value, std::int32_t number);

    // scene replay receivers (texts as recorded)
    virtual void SceneUpdateNoInputInvokeEvent(std::vector<std::string> args);
    virtual void SceneUpdateGameObjectInvokeEvent(std::vector<std::string> args);
    virtual void SceneUpdateFloatInvokeEvent(std::vector<std::string> args);

    // remote-call receivers
    virtual void InvokeNoInputEvent(std::int32_t number, const netplay::CallInfo& info);
    virtual void GameObjectInvoke(std::int32_t viewId, std::int32_t number, const netplay::CallInfo& info);
    virtual void FloatInvoke(float value, std::int32_t number, const netplay::CallInfo& info);

private:
    [[nodiscard]] bool Records() const;
    void Send(const std::string& method, netplay::ObjectArray args) const;
    void RaiseNoInput(std::int32_t number);
    void RaiseGameObject(std::int32_t number, const engine::Ref<engine::SceneObject>& object);
};

}  // namespace game
