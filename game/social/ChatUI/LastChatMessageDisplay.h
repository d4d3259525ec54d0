#pragma once

#include <game/core/ChangebleValue.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Archive;
class AudioClipAsset;
class SceneObject;
}  // namespace engine
namespace ui {
class Label;
}  // namespace ui

namespace game {

struct ChatMessageData;

/// A one-line ticker of the latest chat line; a tap opens the chat on its tab.
class LastChatMessageDisplay final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> uiObject;
    engine::Ref<ui::Label> chatTypeLbl;
    engine::Ref<ui::Label> chatMessageLbl;
    std::vector<std::string> playerNames;
    std::vector<std::string> chatMessages;
    engine::Ref<engine::SceneObject> roomIconObject;
    engine::Ref<engine::AudioClipAsset> roomIconClip;

    void OpenChat();
    /// A made-up line from one of `playerNames`, for scene content that wants it.
    void DisplayRandomChat();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnActivate() override;
    void OnDeactivate() override;

private:
    void Show(const std::shared_ptr<const ChatMessageData>& message);

    ChangeHandler<std::shared_ptr<const ChatMessageData>> watch_;
};

}  // namespace game
