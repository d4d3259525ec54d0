#pragma once

#include <game/core/ChangebleValue.h>
#include <game/core/GameManager.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Archive;
}  // namespace engine
namespace ui {
class TextField;
class Toggle;
}  // namespace ui

namespace game {

class AnimPopup;
class ChatViewManager;
struct ChatMessageData;

/// The chat window with its global and party tabs. Lines go out through the server's relay
/// and are shown only when the relay brings them back, with the sender the server stamped.
class ChatPopup : public engine::Component {
public:
    static inline thread_local engine::Ref<ChatPopup> intance;
    /// A party line arrived while the window was closed.
    static inline thread_local ChangebleValue<bool> hasUnreadMessage{false};
    /// The latest line of either tab; empty until one arrived.
    static inline thread_local ChangebleValue<std::shared_ptr<const ChatMessageData>> lastChatMessage{nullptr};
    static inline thread_local bool lastChatMessageTypeGlobal = true;

    engine::Ref<AnimPopup> popup;
    engine::Ref<ui::Toggle> globalChatToggle;
    engine::Ref<ui::Toggle> partyChatToggle;
    engine::Ref<ChatViewManager> globalChatView;
    engine::Ref<ChatViewManager> partyChatView;
    engine::Ref<ui::TextField> sendMessageInput;

    void OpenPopup(bool openGlobalChat);
    void ClosePopup();
    [[nodiscard]] bool IsOpen() const;
    void SendChatMessage();
    void SendRoomCodeGlobalChatMessage(const std::string& roomCode, GameMode gameMode, const std::string& mapName);
    /// The relayed lines; `senderUserId` is the relay's stamp and wins over the line's own id.
    virtual void OnReceivePartyMessage(const base::Json& data, std::string_view senderUserId = {});
    virtual void OnReceiveGlobalMessage(const base::Json& data, std::string_view senderUserId = {});
    virtual void OnReceiveCustomRoomGlobalMessage(const base::Json& data, std::string_view senderUserId = {});

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    void Setup();
    void ShowView(const engine::Ref<ChatViewManager>& view, bool on);
    void Received(std::shared_ptr<ChatMessageData> message, bool global);
};

}  // namespace game
