/*
 * Keeps a one-line ticker in step with the latest chat line. While active it listens to
 * ChatPopup::lastChatMessage, and Show rebuilds the labels and the room icon when that changes; a
 * tap goes back to the popup with the tab of that line. Separately, OnStart loads a list of stock
 * lines from which DisplayRandomChat makes up a line, shown in the ticker and the global tab
 * without changing the shared last line.
 */
#include <game/social/ChatUI/LastChatMessageDisplay.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/social/ChatUI/ChatMessageData.h>
#include <game/social/ChatUI/ChatPopup.h>
#include <game/social/ChatUI/ChatViewManager.h>
#include <game/social/SocialUi.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Builtin.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

namespace {

std::string OnOneLine(std::string text) {
    for (char& c : text) {
        // An invitation has a line break after its first sentence; as a space it keeps the ticker
        // on one row.
        if (c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

void LastChatMessageDisplay::Serialize(engine::Archive& archive) {
    archive.Field("uiObject", uiObject);
    archive.Field("chatTypeLbl", chatTypeLbl);
    archive.Field("chatMessageLbl", chatMessageLbl);
    archive.Field("playerNames", playerNames);
    archive.Field("roomIconObject", roomIconObject);
    archive.Field("roomIconClip", roomIconClip);
    archive.Method("OpenChat", &LastChatMessageDisplay::OpenChat);
    archive.Method("DisplayRandomChat", &LastChatMessageDisplay::DisplayRandomChat);
}

void LastChatMessageDisplay::OnStart() {
    chatMessages.clear();
    const auto resource = engine::Builtin::Load<engine::TextAsset>("ChatList");
    if (!resource) return;
    const std::string& text = resource->Text();
    std::size_t from = 0;
    // Splits at line breaks and keeps empty pieces: two lines give two entries, and a break at the
    // very end adds an empty third one.
    while (true) {
        const std::size_t at = text.find('\n', from);
        chatMessages.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
}

void LastChatMessageDisplay::OnActivate() {
    const engine::Ref<LastChatMessageDisplay> self(this);
    // The second function reports whether the component is still there; the first checks it again
    // before calling in.
    watch_ = ChangeHandler<std::shared_ptr<const ChatMessageData>>(
        [self](const std::shared_ptr<const ChatMessageData>& message) { if (self) self->Show(message); },
        [self] { return static_cast<bool>(self); });
    ChatPopup::lastChatMessage.AddOnChange(watch_);  // runs at once with the current value
}

void LastChatMessageDisplay::OnDeactivate() {
    // Removal needs the same handler that was added, so watch_ is reset only afterwards.
    ChatPopup::lastChatMessage.RemoveOnChange(watch_);
    // The handler holds this component: let go of it, or the two keep each other alive.
    watch_ = {};
}

void LastChatMessageDisplay::Show(const std::shared_ptr<const ChatMessageData>& message) {
    // No line yet: the ticker stays hidden until one arrives.
    if (!message) {
        social::Show(uiObject, false);
        return;
    }
    social::Show(uiObject, true);
    social::SetText(chatTypeLbl, ChatPopup::lastChatMessageTypeGlobal ? "Global : " : "Party : ");
    // The name and the text are another player's: shown as text inside the ticker's own colour tag.
    social::SetText(chatMessageLbl, "<color=#00E4FF>[" + PlainRichText(message->playerName) + "] :</color> " +
                                        PlainRichText(OnOneLine(message->messageText)));
    if (!roomIconObject) return;
    // Stops a scale still running from the previous line, so that two tweens do not pull the icon
    // to different sizes.
    engine::Tweens::Cancel(roomIconObject);
    if (!message->RoomCode().empty()) {
        engine::Tweens::Start(engine::Tweens::Scale(roomIconObject, glm::vec3(1.0f), 0.25f).WithEase(engine::Ease::OutBounce));
        GameManager::PlaySFXSound(engine::ClipOf(roomIconClip), 1);
    } else {
        // A plain line shrinks the icon to nothing instead of switching it off, so the next
        // invitation can grow it from there.
        engine::Tweens::Start(engine::Tweens::Scale(roomIconObject, glm::vec3(0.0f), 0.25f).WithEase(engine::Ease::InOutQuad));
    }
}

void LastChatMessageDisplay::OpenChat() {
    // The flag follows received lines only, so a tap on a made-up line opens the tab of the last
    // received one, or the global tab if none came.
    if (ChatPopup::intance) ChatPopup::intance->OpenPopup(ChatPopup::lastChatMessageTypeGlobal);
}

void LastChatMessageDisplay::DisplayRandomChat() {
    // Both lists are needed, and the check also keeps Range from getting an empty span.
    if (playerNames.empty() || chatMessages.empty()) return;
    auto& random = engine::Random::Shared();
    const std::string name = playerNames[static_cast<std::size_t>(random.Range(0, static_cast<int>(playerNames.size())))];
    const std::string line = chatMessages[static_cast<std::size_t>(random.Range(0, static_cast<int>(chatMessages.size())))];
    if (ChatPopup::intance && ChatPopup::intance->globalChatView) ChatPopup::intance->globalChatView->DummyChat(name, line);
    social::Show(uiObject, true);
    social::SetText(chatTypeLbl, "Global");
    social::SetText(chatMessageLbl, "[ " + PlainRichText(name) + " ] : " + PlainRichText(line));
}

}  // namespace game
