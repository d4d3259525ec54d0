#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <vector>

namespace game {

/// The app-wide registry of popups and the stack of open ones, in the order they began to
/// open (the last is the top). Each frame in which the back key is down it closes the top
/// popup when that one is open, allows the back key and is not animating. One per client,
/// kept across scenes; made on first use.
class AnimPopupManager final : public engine::Component {
public:
    /// The instance; a new object with a manager when there is none.
    [[nodiscard]] static engine::Ref<AnimPopupManager> intance();

    std::vector<engine::Ref<AnimPopup>> allPopupList;
    std::vector<engine::Ref<AnimPopup>> openPopupList;

    void RegisterPopup(const engine::Ref<AnimPopup>& popup);
    /// Appends, also when already on the stack.
    void AddToOpenPopup(const engine::Ref<AnimPopup>& popup);
    /// Removes the first occurrence; nothing when absent.
    void RemoveToOpenPopup(const engine::Ref<AnimPopup>& popup);
    /// The popup the back key would close now, or empty.
    [[nodiscard]] engine::Ref<AnimPopup> CurrentCloseOnEscPopup();

    void Serialize(engine::Archive& archive);

protected:
    void OnActivate() override;
    void OnFrame() override;
    void OnDestroyed() override;
};

}  // namespace game
