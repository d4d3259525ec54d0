#pragma once

#include <game/core/ChangebleValue.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace engine {
class Archive;
class SceneObject;
}  // namespace engine

namespace game {

/// Opens the chat; its icon pulses while a party line is unread.
class ChatButton final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> icon;

    /// The party tab when a party line is unread, else the global tab.
    void OpenGlobalChatPopup();
    void OpenPartyChatPopup();
    [[nodiscard]] bool IsPulsing() const noexcept { return pulsing_; }

    void Serialize(engine::Archive& archive);

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    void OnUnreadChange(const bool& unread);
    engine::Ref<engine::SceneObject> Icon() const;

    ChangeHandler<bool> watch_;
    bool pulsing_ = false;
};

}  // namespace game
