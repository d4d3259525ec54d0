/*
 * Runs the chat window: switching tabs, sending what was typed and taking in relayed lines.
 * Sending builds a record from the local profile and hands it to the session without touching the
 * lists. Incoming lines come through one of three receive methods, which differ in record type and
 * tab, and meet in Received; from there they go to the tab's view and to the shared last-line and
 * unread values that widgets outside the window can watch.
 */
#include <game/social/ChatUI/ChatPopup.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/server/GeneralFunction.h>
#include <game/social/ChatUI/ChatMessageData.h>
#include <game/social/ChatUI/ChatViewManager.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.social";

void Send(SendMessageOption option, SendMessageType type, const ChatMessageData& message) {
    if (!GeneralFunction::intance) {
        base::Log::Warning(kLog, "no session: chat line not sent");
        return;
    }
    GeneralFunction::intance->EmitSendMessage(option, base::Json::array(), type, message.ToJson());
}

}  // namespace

void ChatPopup::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("globalChatToggle", globalChatToggle);
    archive.Field("partyChatToggle", partyChatToggle);
    archive.Field("globalChatView", globalChatView);
    archive.Field("partyChatView", partyChatView);
    archive.Field("sendMessageInput", sendMessageInput);
    archive.Method("SendChatMessage", &ChatPopup::SendChatMessage);
    archive.Method("ClosePopup", &ChatPopup::ClosePopup);
}

void ChatPopup::OnCreate() {
    // The first window created becomes the shared one; a later one leaves it alone, and
    // OnDestroyed clears the reference only for its holder.
    if (!intance) intance = engine::Ref<ChatPopup>(this);
}

void ChatPopup::OnStart() { Setup(); }

void ChatPopup::OnDestroyed() {
    if (intance.Get() == this) intance = {};
}

void ChatPopup::ShowView(const engine::Ref<ChatViewManager>& view, bool on) {
    if (!view) return;
    if (const auto anim = view->Get<AnimPopup>()) {
        on ? anim->Open() : anim->Close();
    } else if (const auto owner = view->Owner()) {
        owner->SetActive(on);
    }
}

void ChatPopup::Setup() {
    const engine::Ref<ChatPopup> self(this);
    auto bind = [self](const engine::Ref<ui::Toggle>& toggle, bool global) {
        if (!toggle) return;
        // Clearing first keeps a repeated Setup from stacking handlers; it also drops listeners
        // added elsewhere.
        toggle->onValueChanged.RemoveAllListeners();
        toggle->onValueChanged.AddListener([self, global](bool on) {
            if (!self) return;
            // Only the tab being switched on clears the input, so a half-typed line does not carry
            // over to the other audience.
            if (on && self->sendMessageInput) self->sendMessageInput->SetText("");
            self->ShowView(global ? self->globalChatView : self->partyChatView, on);
        });
    };
    bind(globalChatToggle, true);
    bind(partyChatToggle, false);
    // Set directly too, so the starting tab is right even when the toggles are missing.
    ShowView(globalChatView, true);
    ShowView(partyChatView, false);
    if (globalChatToggle) globalChatToggle->SetIsOn(true);
    if (partyChatToggle) partyChatToggle->SetIsOn(false);
}

void ChatPopup::OpenPopup(bool openGlobalChat) {
    if (globalChatToggle) globalChatToggle->SetIsOn(openGlobalChat);
    if (partyChatToggle) partyChatToggle->SetIsOn(!openGlobalChat);
    // With toggles the views follow through the handlers bound in Setup; this covers a window that
    // has none.
    if (!globalChatToggle && !partyChatToggle) {
        ShowView(globalChatView, openGlobalChat);
        ShowView(partyChatView, !openGlobalChat);
    }
    hasUnreadMessage = false;
    if (popup) popup->Open();
}

void ChatPopup::ClosePopup() {
    if (popup) popup->Close();
}

bool ChatPopup::IsOpen() const { return popup && popup->isOpen; }

void ChatPopup::SendChatMessage() {
    if (!sendMessageInput) return;
    const std::string text = sendMessageInput->Text();
    // Trimming is only for the test: a line of spaces is dropped, but other text is sent with its
    // spaces as typed.
    if (base::Trim(text).empty()) return;
    const bool global = !globalChatToggle || globalChatToggle->IsOn();
    Send(global ? SendMessageOption::ToAllPlayers : SendMessageOption::ToAllPartyPlayer,
         global ? SendMessageType::TextMessageInGlobal : SendMessageType::TextMessageInParty, ChatMessageData::FromLocalProfile(text));
    sendMessageInput->SetText("");
}

void ChatPopup::SendRoomCodeGlobalChatMessage(const std::string& roomCode, GameMode gameMode, const std::string& mapName) {
    ChatMessageDataCustomRoom message;
    // Assigns only the base part, so the message stays an invitation and its ToJson still writes
    // the room code set below.
    static_cast<ChatMessageData&>(message) =
        ChatMessageData::FromLocalProfile("Join my room!\n" + std::string(EnumName(gameMode)) + " - " + mapName);
    message.roomCode = roomCode;
    Send(SendMessageOption::ToAllPlayers, SendMessageType::CustomRoomCodeShare, message);
}

void ChatPopup::Received(std::shared_ptr<ChatMessageData> message, bool global) {
    // Must come before lastChatMessage: that assignment notifies watchers, and the ticker reads
    // this flag while it handles the call.
    lastChatMessageTypeGlobal = global;
    // Shares the object with the view rather than copying it, and has to happen before the pointer
    // is moved away below.
    lastChatMessage = std::shared_ptr<const ChatMessageData>(message);
    const engine::Ref<ChatViewManager> view = global ? globalChatView : partyChatView;
    if (view) view->AddChatItem(std::move(message));
    if (!global && !IsOpen()) hasUnreadMessage = true;
}

void ChatPopup::OnReceiveGlobalMessage(const base::Json& data, std::string_view senderUserId) {
    auto message = std::make_shared<ChatMessageData>();
    message->Read(data);
    if (!senderUserId.empty()) message->playerId = std::string(senderUserId);
    Received(std::move(message), true);
}

void ChatPopup::OnReceiveCustomRoomGlobalMessage(const base::Json& data, std::string_view senderUserId) {
    // The concrete type matters: Read is not virtual, and only this one takes the room code that
    // later brings up the join button.
    auto message = std::make_shared<ChatMessageDataCustomRoom>();
    message->Read(data);
    if (!senderUserId.empty()) message->playerId = std::string(senderUserId);
    Received(std::move(message), true);
}

void ChatPopup::OnReceivePartyMessage(const base::Json& data, std::string_view senderUserId) {
    auto message = std::make_shared<ChatMessageData>();
    message->Read(data);
    if (!senderUserId.empty()) message->playerId = std::string(senderUserId);
    Received(std::move(message), false);
}

}  // namespace game
