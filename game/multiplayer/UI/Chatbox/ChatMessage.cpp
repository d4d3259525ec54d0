/*
 * Fills the two labels of a chat line from a sent message.
 */
#include <game/multiplayer/UI/Chatbox/ChatMessage.h>

#include <engine/content/Archive.h>

namespace game {

void ChatMessage::SetMessage(const SentChatMessage& sent) {
    userId = sent.playerName;
    // "Ann:7" shows as "Ann"; without a colon, find returns npos and substr keeps the whole name.
    if (playerName) playerName->SetText(sent.playerName.substr(0, sent.playerName.find(':')));
    if (message) message->SetText(sent.message);
}

void ChatMessage::Serialize(engine::Archive& a) {
    a.Field("playerName", playerName);
    a.Field("message", message);
}

}  // namespace game
