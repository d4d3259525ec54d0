/*
 * Turns a change to a scene object into an ObjectAction and broadcasts it through the session's
 * chat box on its data channel. Write builds an Update record from a live object, Publish takes a
 * finished one, and both use the same key. The chat box is looked up afresh on each call, so no
 * reference to it is kept here.
 */
#include <game/multiplayer/Objects/SceneRecordWriter.h>

#include <game/multiplayer/Core/ChatBox.h>
#include <game/multiplayer/Core/Extensions.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/SceneDatabase.h>

#include <base/Log.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>

namespace game {

namespace {

constexpr const char* kContext = "SceneRecordWriter";
constexpr const char* kObjectActionKey = "Wendrik.Core.ObjectAction";

engine::Ref<ChatBox> SessionChatBox() {
    const engine::Ref<NetworkManager> core = NetworkManager::networkManager;
    return core ? core->GetChabox() : engine::Ref<ChatBox>();
}

}  // namespace

bool SceneRecordWriter::HasChatBox() {
    return static_cast<bool>(SessionChatBox());
}

bool SceneRecordWriter::ChatBoxConnected() {
    const engine::Ref<ChatBox> box = SessionChatBox();
    // Write and Publish test only that the chat box exists, so a caller that needs a connected
    // channel asks here first.
    return box && box->IsConnectedToDataChannel();
}

bool SceneRecordWriter::Write(const engine::Ref<engine::SceneObject>& holder, const std::string& method,
                              std::vector<std::string> args) {
    const engine::Ref<ChatBox> box = SessionChatBox();
    if (!box || !holder) return false;
    // With no active scene the record carries an empty scene name instead of being refused.
    const auto scene = engine::Scenes::Active();
    const ObjectAction record(engine::WithoutCloneSuffix(holder->Name()), scene ? scene->Name() : std::string(), "",
                              Extensions::Round(holder->GetTransform().Position(), 5), ObjectActionEnum::Update,
                              method, std::move(args));
    base::Log::Info(kContext, "recording " + method + " of " + record.name + " in " + record.sceneName);
    // A chat box in hand means the network manager was there to give it, hence no second null
    // check. Returning true means the record was handed over, not that it arrived.
    box->BroadcastData(NetworkManager::networkManager->GetChatDataChannel(), kObjectActionKey, record);
    return true;
}

bool SceneRecordWriter::Publish(const ObjectAction& record) {
    const engine::Ref<ChatBox> box = SessionChatBox();
    if (!box) return false;
    // Create and Delete records are logged by their action, others by the method they call.
    base::Log::Info(kContext, "recording " + std::string(record.action == ObjectActionEnum::Create   ? "Create"
                                                         : record.action == ObjectActionEnum::Delete ? "Delete"
                                                                                                     : record.methodToCall) +
                                  " of " + record.name + " in " + record.sceneName);
    box->BroadcastData(NetworkManager::networkManager->GetChatDataChannel(), kObjectActionKey, record);
    return true;
}

}  // namespace game
