#pragma once

#include <game/multiplayer/Core/CoreEvents.h>
#include <game/multiplayer/Core/CoreRecords.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

#include <net/chat/ChatClient.h>

#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// A message of the chat data channel's death announcements and the like; the speaker
/// "DEATH" marks a death.
struct BroadCastMessage {
    std::string speaker;
    std::string message;
    BroadCastMessage() = default;
    BroadCastMessage(std::string who, std::string text) : speaker(std::move(who)), message(std::move(text)) {}
};
void to_json(base::Json& j, const BroadCastMessage& v);
void from_json(const base::Json& j, BroadCastMessage& v);
using BroadCastEvent = engine::Event<const BroadCastMessage&>;

/// The multiplayer layer's client of the realtime chat service: the text channel
/// ("worldChat") and the room's data channel. A data message is a one-entry table: the
/// payload's full type name -> the JSON of its fields. Every message from other clients is
/// checked: unknown types are only passed on as text, bad JSON is logged and dropped, and a
/// player-function request runs only names on `playerFunctionAllowList`. The chat client is
/// serviced every frame while the room service is connected and dropped when it is not.
/// Main loop only.
class ChatBox : public engine::Component {
public:
    /// How chat clients of this client thread reach the relay (set at start-up, as the room
    /// client's transports are).
    static inline thread_local net::chat::ChatClientOptions chatClientOptions;

    std::string chatChannel = "worldChat";
    ChatRegions region = ChatRegions::US;
    bool debugging = false;
    /// Player operations that a `CallPlayerFunction` from another client may name.
    std::set<std::string> playerFunctionAllowList;

    // The window (each piece optional).
    engine::Ref<engine::SceneObject> parentChatObj;
    engine::Ref<ui::TextField> msgInput;
    engine::Ref<ui::Label> connectionStatus;
    engine::Ref<engine::SceneObject> messagesObj;
    engine::Ref<engine::SceneObject> newMessageIcon;
    /// Line templates (with a `ChatMessage`) for others' and own messages.
    engine::Ref<engine::SceneObject> otherChatMessage, yourChatMessage;
    /// The new-message icon changes only while the window is closed.
    bool onlyWhenWindowClose = true;
    bool startEnabled = false;
    bool enableOnConnect = true;

    CoreDelegates::BasicDelegate OnConnectedToChat;
    CoreDelegates::SentChatMessageDelegate OnRecieveMessage;
    CoreDelegates::ChatDataMessage OnRecieveData;
    CoreDelegates::ChatSubChannels OnSubscribedToChannles;
    CoreDelegates::ChatChannels OnUnSubscribedFromChannels;
    CoreDelegates::ChatUserChannel OnUserSubToChannel, OnUserUnSubFromChannel;
    /// A player-function request on the allow-list (method, argument).
    CoreDelegates::ChatUserChannel OnPlayerFunction;

    CoreDelegates::BasicDelegate OnShowChatBox, OnHideChatBox;
    engine::Event<> ChatEnabled, ChatDisabled;

    SentChatEvent ReceivedAnyChatMessage;
    SentChatEvent ReceivedOtherPlayerChatMessage;
    BroadCastEvent OnReceiveBroadcastMessage;
    /// A player's lobby entry (scene, in session) from the data channel, for the lobby's player list.
    PlayerListEvent OnReceivePlayerListInfo;
    engine::Event<> OnYouSubscribeToDataChannel;
    engine::Event<> OnYouUnSubscribeToDataChannel;

    /// Publishes a data message (the record's type name and JSON) on `channel`.
    void BroadcastData(const std::string& channel, const std::string& typeName, const base::Json& payload);
    template <class T>
    void BroadcastData(const std::string& channel, const std::string& typeName, const T& record) {
        BroadcastData(channel, typeName, base::Json(record));
    }
    void SendMessage(const std::string& channel, const std::string& text);
    /// Subscribes (connecting first when there is no chat client yet).
    void SubscribeToChannel(const std::string& name);
    void UnSubscribeToChannel(const std::string& name);
    [[nodiscard]] const std::vector<std::string>& GetSubscribedChannels() const noexcept { return subbedChannels; }
    void Connect();
    void Disconnect();
    [[nodiscard]] const std::string& GetUserId() const noexcept { return chatClientUserId; }
    [[nodiscard]] std::vector<std::string> GetChannelSubscribers(const std::string& channel) const;
    [[nodiscard]] bool IsConnectedToDataChannel() const;
    [[nodiscard]] bool HasClient() const noexcept { return static_cast<bool>(chatClient); }

    /// Opens or closes the window.
    void EnableChat(bool enabled);
    [[nodiscard]] bool IsEnabled() const noexcept { return chatActive; }
    void EnableVisualBox(bool visible);
    /// The window's open/close control.
    void ToggleChat();
    /// The window's send control: the typed text goes to `chatChannel` and the field empties.
    void SendTypedMessage();
    void DisplayNewChatIcon(bool enabled);

    void Serialize(engine::Archive& a);

    class Listener;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    friend class Listener;
    void ReceiveNewMessage(const SentChatMessage& message);
    void ReceiveData(const std::string& typeName, const std::string& text, const std::string& sender,
                     const std::string& channel, const std::string& senderUserId = {});
    void Connected();
    void Dropped();
    void Subscribed(const std::vector<std::string>& channels, const std::vector<bool>& results);
    void Unsubscribed(const std::vector<std::string>& channels);
    void SetStatus(const std::string& text);
    void AddLine(const SentChatMessage& message, bool own);
    bool chatActive = false;

    std::string uniqueHash;
    std::string chatClientUserId;
    std::string _subToChannel;
    std::vector<std::string> subbedChannels;
    std::shared_ptr<Listener> listener_;
    std::unique_ptr<net::chat::ChatClient> chatClient;
};

}  // namespace game
