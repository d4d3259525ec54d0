/*
 * Runs the in-game chat window and a typed data channel over one chat client. Connect creates the
 * client with a listener, OnFrame services it, and the listener passes each report to the
 * component: plain text ends as a chat line, typed JSON entries go to ReceiveData and its events.
 * A drop is only flagged while it is being reported; OnFrame frees client and listener afterwards,
 * and a new Connect is possible only then. Subscribing without a connection stores the channel
 * name and connects first.
 */
#include <game/multiplayer/Core/ChatBox.h>

#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/multiplayer/UI/Chatbox/ChatMessage.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <netplay/Network.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kContext = "game.multiplayer";
// The wire names of the data channel's payload types.
constexpr std::string_view kObjectAction = "Wendrik.Core.ObjectAction";
constexpr std::string_view kBroadCastMessage = "Wendrik.Core.BroadCastMessage";
constexpr std::string_view kPlayerListInfo = "Wendrik.Core.PlayerListInfo";
constexpr std::string_view kCallPlayerFunction = "Wendrik.Core.CallPlayerFunction";

// US doubles as the fallback for a value outside the enumeration. With no default label, a
// compiler can warn when a new region is not handled here.
const char* RegionName(ChatRegions region) {
    switch (region) {
        case ChatRegions::EU: return "EU";
        case ChatRegions::Asia: return "Asia";
        case ChatRegions::US: break;
    }
    return "US";
}

}  // namespace

void to_json(base::Json& j, const BroadCastMessage& v) { j = {{"speaker", v.speaker}, {"message", v.message}}; }
void from_json(const base::Json& j, BroadCastMessage& v) {
    v.speaker = base::json::GetText(j, "speaker");
    v.message = base::json::GetText(j, "message");
}

/// Forwards the chat client's reports to the component while it lives.
class ChatBox::Listener final : public net::chat::ChatListener {
public:
    explicit Listener(engine::Ref<ChatBox> box) : box_(std::move(box)) {}
    // Empties the reference that the callbacks test, so reports that still arrive no longer reach
    // the component.
    void Detach() { box_ = {}; }
    // Tells OnFrame to free the client. The reports come from inside the client's own calls, so
    // destroying it there would pull it away from under its running code.
    bool dropRequested = false;

    void OnDisconnected() override {
        dropRequested = true;
        if (box_) box_->Dropped();
    }
    void OnConnected() override {
        if (box_) box_->Connected();
    }
    void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                       const std::vector<net::chat::ChatMessage>& messages) override {
        if (!box_) return;
        // Stops at the shorter of the two lists, so a message without a sender is left out.
        for (std::size_t i = 0; i < messages.size() && i < senders.size(); ++i) Deliver(senders[i], messages[i], channel);
    }
    // A private message is delivered with an empty channel name. ReceiveData therefore turns down
    // a scene record sent this way, as it can't match the data channel.
    void OnPrivateMessage(const std::string& sender, const net::chat::ChatMessage& message, const std::string&) override {
        if (box_) Deliver(sender, message, {});
    }
    void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
        if (box_) box_->Subscribed(channels, results);
    }
    void OnUnsubscribed(const std::vector<std::string>& channels) override {
        if (box_) box_->Unsubscribed(channels);
    }
    void OnUserSubscribed(const std::string& channel, const std::string& user) override {
        if (box_ && box_->OnUserSubToChannel) box_->OnUserSubToChannel(channel, user);
    }
    void OnUserUnsubscribed(const std::string& channel, const std::string& user) override {
        if (box_ && box_->OnUserUnSubFromChannel) box_->OnUserUnSubFromChannel(channel, user);
    }

private:
    void Deliver(const std::string& sender, const net::chat::ChatMessage& message, const std::string& channel) {
        // A message is either plain text or a set of typed entries. Text returns here, before the
        // history check, so old chat lines are still shown.
        if (const std::string* text = message.Text()) {
            box_->ReceiveNewMessage(SentChatMessage(sender, *text));
            return;
        }
        for (const auto& [type, json] : message.Entries()) {
            // From the channel's history only scene records count: they merge with what is
            // known, while an old death or request must not show or run again.
            if (message.fromHistory && type != kObjectAction) continue;
            box_->ReceiveData(type, json, sender, channel, message.senderUserId);
        }
    }
    engine::Ref<ChatBox> box_;
};

void ChatBox::Serialize(engine::Archive& a) {
    a.Field("chatChannel", chatChannel);
    a.Field("debugging", debugging);
    a.Field("parentChatObj", parentChatObj);
    a.Field("msgInput", msgInput);
    a.Field("connectionStatus", connectionStatus);
    a.Field("messagesObj", messagesObj);
    a.Field("newMessageIcon", newMessageIcon);
    a.Field("otherChatMessage", otherChatMessage);
    a.Field("yourChatMessage", yourChatMessage);
    a.Field("onlyWhenWindowClose", onlyWhenWindowClose);
    a.Field("startEnabled", startEnabled);
    a.Field("enableOnConnect", enableOnConnect);
    a.Method("ToggleChat", &ChatBox::ToggleChat);
    a.Method("SendTypedMessage", &ChatBox::SendTypedMessage);
    a.Method("EnableChat", &ChatBox::EnableChat);
}

void ChatBox::OnCreate() {
    // Made once per component and added to the nickname in Connect, so players with the same
    // nickname get different chat ids and a reconnect keeps the same suffix.
    uniqueHash = StaticMethods::RandomHash(10);
    if (newMessageIcon) newMessageIcon->SetActive(false);
}

void ChatBox::OnStart() {
    // Goes through EnableChat even when the chat starts off, so listeners of ChatDisabled hear the
    // starting state.
    EnableChat(startEnabled);
    if (!startEnabled) EnableVisualBox(false);
}

void ChatBox::SetStatus(const std::string& text) {
    if (connectionStatus) connectionStatus->SetText(text);
}

void ChatBox::EnableVisualBox(bool visible) {
    if (parentChatObj) parentChatObj->SetActive(visible);
}

void ChatBox::EnableChat(bool enabled) {
    if (debugging) base::Log::Info(kContext, std::string("Chat enabled: ") + (enabled ? "True" : "False"));
    // Set before the events go out, so a listener that reads `chatActive` sees the new state.
    // There is no check for an unchanged state: a repeated call raises the events again.
    chatActive = enabled;
    if (enabled) {
        EnableVisualBox(true);
        if (msgInput) msgInput->Activate();
        ChatEnabled.Raise();
        if (newMessageIcon) newMessageIcon->SetActive(false);
        if (OnShowChatBox) OnShowChatBox();
    } else {
        EnableVisualBox(false);
        ChatDisabled.Raise();
        if (OnHideChatBox) OnHideChatBox();
    }
}

void ChatBox::ToggleChat() {
    // Clears a half-typed line on opening and closing alike, without telling the field's change
    // listeners.
    if (msgInput) msgInput->SetTextWithoutNotify("");
    EnableChat(!chatActive);
}

void ChatBox::SendTypedMessage() {
    if (!msgInput || msgInput->Text().empty()) return;
    SendMessage(chatChannel, msgInput->Text());
    msgInput->SetText("");
}

void ChatBox::DisplayNewChatIcon(bool enabled) {
    // With `onlyWhenWindowClose` set, an open chat leaves the icon as it is, for showing and
    // hiding both. EnableChat hides the icon directly and does not pass through here.
    if (!newMessageIcon || (onlyWhenWindowClose && chatActive)) return;
    newMessageIcon->SetActive(enabled);
}

void ChatBox::AddLine(const SentChatMessage& message, bool own) {
    const engine::Ref<engine::SceneObject>& pattern = own ? yourChatMessage : otherChatMessage;
    // Without a pattern or a container no line is drawn, but ReceiveNewMessage still raises its
    // events.
    if (!pattern || !messagesObj) return;
    const engine::Ref<engine::SceneObject> line = engine::Clone(pattern, messagesObj);
    if (!line) return;
    line->SetName(pattern->Name());
    line->GetTransform().SetLocalScale(glm::vec3(1.0f));
    if (const auto text = line->Get<ChatMessage>()) text->SetMessage(message);
    // Needed when the pattern is kept inactive in the scene, as the clone would then start hidden.
    line->SetActive(true);
}

void ChatBox::OnDestroyed() {
    // Detached before Disconnect, so a disconnect report made during that call cannot run Dropped
    // on a component that is being destroyed.
    if (listener_) listener_->Detach();
    if (chatClient) chatClient->Disconnect();
    chatClient.reset();
    listener_.reset();
}

void ChatBox::OnFrame() {
    if (!chatClient) return;
    if (!MyRealtimeManager::IsConnected()) {
        // Chat lives only alongside the room connection.
        chatClient->Disconnect();
        // Called directly, so the state is reset in this frame whether or not the client reports
        // the disconnect itself. It also sets the flag that the block below acts on.
        Dropped();
    } else {
        chatClient->Service();
    }
    // Runs after Service or Disconnect has returned, when none of the client's code is active any
    // more. Clearing `chatClient` is what lets Connect start afresh.
    if (listener_ && listener_->dropRequested) {
        listener_->Detach();
        listener_.reset();
        chatClient.reset();
    }
}

void ChatBox::Connect() {
    // One client at a time: while an old one waits to be freed by OnFrame, a new connection is not
    // started.
    if (chatClient) return;
    const auto& settings = MyRealtimeManager::roomServiceAppSetting();
    if (settings.appId.empty()) {
        base::Log::Error(kContext, "the chat app id is empty in the room service's settings; chat will not work until it is set");
        return;
    }
    const auto* room = netplay::Network::Room();
    const std::string nickname = room != nullptr ? room->LocalPlayer().nickname : settings.nickname;
    // The room nickname is preferred, the settings' one fills in when it is empty. Nickname "Ann"
    // and hash "abcdefghij" give "Ann:abcdefghij"; ReceiveNewMessage compares senders with this id
    // to find the player's own lines.
    chatClientUserId = (nickname.empty() ? settings.nickname : nickname) + ":" + uniqueHash;
    SetStatus("Connecting...");
    listener_ = std::make_shared<Listener>(engine::Ref<ChatBox>(this));
    chatClient = std::make_unique<net::chat::ChatClient>(listener_, chatClientOptions);
    const std::string version = NetworkManager::networkManager ? NetworkManager::networkManager->gameVersion : "1.0";
    // On failure everything made above is undone, as a leftover client would make each later
    // Connect return early. A channel name waiting in `_subToChannel` stays for the next attempt.
    if (!chatClient->Connect(settings.appId, version, RegionName(region), chatClientUserId, settings.token)) {
        base::Log::Error(kContext, "the chat client could not connect");
        listener_->Detach();
        listener_.reset();
        chatClient.reset();
    }
}

void ChatBox::Disconnect() {
    // Only asks the client to close; the objects are freed by OnFrame once the listener has
    // flagged the drop.
    if (chatClient) chatClient->Disconnect();
}

void ChatBox::Connected() {
    if (debugging) base::Log::Info(kContext, "Chat connected");
    SetStatus("Connected");
    if (OnConnectedToChat) OnConnectedToChat();
    SubscribeToChannel(chatChannel);
    if (enableOnConnect) EnableChat(true);
    if (!_subToChannel.empty()) {
        // The slot is emptied before the call, because SubscribeToChannel writes the name back
        // into it if the connection is gone again.
        const std::string pending = std::exchange(_subToChannel, {});
        SubscribeToChannel(pending);
    }
}

void ChatBox::Dropped() {
    if (debugging) base::Log::Info(kContext, "Chat disconnected");
    SetStatus("Disconnected");
    // Dropped can run twice for one disconnect, from the listener and from OnFrame; the check
    // keeps the second run from raising ChatDisabled again.
    if (chatActive) EnableChat(false);
    subbedChannels.clear();
    if (NetworkManager::networkManager) NetworkManager::networkManager->SetInDataChannel(false);
    if (listener_) listener_->dropRequested = true;
}

void ChatBox::SubscribeToChannel(const std::string& name) {
    if (chatClient && chatClient->IsConnected()) {
        if (debugging) base::Log::Info(kContext, "Subscribe from public channel " + name + "...");
        chatClient->Subscribe({name}, 0, -1);
    } else {
        // There is one slot: a second name asked for before the connection is up replaces the
        // first. Connected subscribes to it after the component's own `chatChannel`.
        _subToChannel = name;
        Connect();
    }
}

void ChatBox::UnSubscribeToChannel(const std::string& name) {
    if (!chatClient) return;
    if (debugging) base::Log::Info(kContext, "Unsubscribe from public channel " + name);
    chatClient->Unsubscribe({name});
}

void ChatBox::Subscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) {
    const std::string data = NetworkManager::networkManager ? NetworkManager::networkManager->GetChatDataChannel() : "";
    for (const std::string& channel : channels) {
        // Keeps each channel in the list once, even if its subscription is reported again after a
        // renewed request.
        if (std::find(subbedChannels.begin(), subbedChannels.end(), channel) == subbedChannels.end()) {
            subbedChannels.push_back(channel);
        }
        // A non-empty `data` also proves that the network manager exists, as the name came from
        // it; the call below relies on that.
        if (!data.empty() && channel == data) {
            // Raised before the manager's flag is set, so a listener that reads the flag here
            // still finds its earlier value.
            OnYouSubscribeToDataChannel.Raise();
            NetworkManager::networkManager->SetInDataChannel(true);
        }
    }
    if (OnSubscribedToChannles) OnSubscribedToChannles(channels, results);
}

void ChatBox::Unsubscribed(const std::vector<std::string>& channels) {
    const std::string data = NetworkManager::networkManager ? NetworkManager::networkManager->GetChatDataChannel() : "";
    for (const std::string& channel : channels) {
        std::erase(subbedChannels, channel);
        if (!data.empty() && channel == data) {
            OnYouUnSubscribeToDataChannel.Raise();
            NetworkManager::networkManager->SetInDataChannel(false);
        }
    }
    if (OnUnSubscribedFromChannels) OnUnSubscribedFromChannels(channels);
}

void ChatBox::BroadcastData(const std::string& channel, const std::string& typeName, const base::Json& payload) {
    if (!chatClient) return;
    if (debugging) base::Log::Info(kContext, "Sending data chat...");
    // Sends a single entry of type name and JSON text, the same pair that the receiving listener
    // hands to ReceiveData.
    chatClient->Publish(channel, std::map<std::string, std::string>{{typeName, base::json::Dump(payload)}});
}

void ChatBox::SendMessage(const std::string& channel, const std::string& text) {
    if (chatClient) chatClient->Publish(channel, text);
}

std::vector<std::string> ChatBox::GetChannelSubscribers(const std::string& channel) const {
    if (!chatClient) return {};
    return chatClient->Subscribers(channel);
}

bool ChatBox::IsConnectedToDataChannel() const {
    const std::string data = NetworkManager::networkManager ? NetworkManager::networkManager->GetChatDataChannel() : "";
    // Answers from the list of subscribed channels, which Dropped clears, so it turns false as
    // soon as the connection is lost. Without a data channel name it is false too.
    return !data.empty() && std::find(subbedChannels.begin(), subbedChannels.end(), data) != subbedChannels.end();
}

void ChatBox::ReceiveNewMessage(const SentChatMessage& message) {
    // SendMessage draws nothing itself: the player's own line appears when the message comes back
    // from the channel, and is told apart here by the full chat id.
    const bool own = message.playerName == chatClientUserId;
    AddLine(message, own);
    if (!own) ReceivedOtherPlayerChatMessage.Raise(message);
    DisplayNewChatIcon(true);
    ReceivedAnyChatMessage.Raise(message);
    if (OnRecieveMessage) OnRecieveMessage(message);
}

void ChatBox::ReceiveData(const std::string& typeName, const std::string& text, const std::string& sender,
                          const std::string& channel, const std::string& senderUserId) {
    if (debugging) base::Log::Info(kContext, "Recieved " + typeName + " data!");
    const bool known = typeName == kObjectAction || typeName == kBroadCastMessage || typeName == kPlayerListInfo ||
                       typeName == kCallPlayerFunction;
    if (known) {
        const std::optional<base::Json> json = base::json::TryParse(text);
        // The conversions below look up fields by name and need an object. Returning here also
        // keeps a malformed payload of a known type from OnRecieveData.
        if (!json || !json->is_object()) {
            base::Log::Error(kContext, "a data message of type " + typeName + " is not a JSON object; ignored");
            return;
        }
        if (typeName == kObjectAction) {
            const std::string data =
                NetworkManager::networkManager ? NetworkManager::networkManager->GetChatDataChannel() : std::string();
            // Scene records count only on the session's own data channel.
            if (data.empty() || channel != data) {
                base::Log::Warning(kContext, "a scene record from " + sender + " outside the room's data channel; ignored");
            } else {
                NetworkManager::networkManager->UpdateSceneDatabase(json->get<ObjectAction>(), sender, senderUserId);
            }
        } else if (typeName == kBroadCastMessage) {
            OnReceiveBroadcastMessage.Raise(json->get<BroadCastMessage>());
        } else if (typeName == kPlayerListInfo) {
            OnReceivePlayerListInfo.Raise(json->get<PlayerListInfo>());
        } else if (typeName == kCallPlayerFunction) {
            const auto call = json->get<CallPlayerFunction>();
            // The method name comes from another client, so only names listed in
            // `playerFunctionAllowList` are passed on; with an empty list every request is turned
            // down.
            if (!playerFunctionAllowList.contains(call.methodName)) {
                base::Log::Warning(kContext, "a player-function request for \"" + call.methodName + "\" is not allowed; ignored");
            } else if (OnPlayerFunction) {
                OnPlayerFunction(call.methodName, call.methodArg);
            }
        }
    }
    // An unknown type is passed on with an empty type name and its text unparsed. Scene records
    // and function requests turned down above still arrive here, since only their own handling was
    // skipped.
    if (OnRecieveData) OnRecieveData(known ? typeName : std::string(), text);
}

}  // namespace game
