#pragma once

#include <game/multiplayer/Core/CoreRecords.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <string>

namespace engine {
class Archive;
}

namespace game {

/// One line of the chat window: the sender's name (the part of its chat id before the first
/// ":") and the text.
class ChatMessage : public engine::Component {
public:
    engine::Ref<ui::Label> playerName;
    engine::Ref<ui::Label> message;
    std::string userId;

    void SetMessage(const SentChatMessage& sent);
    void Serialize(engine::Archive& a);
};

}  // namespace game
