#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace game {

/// Shows a popup as a context menu: once it has opened it is lifted above every other canvas
/// and a transparent full-screen blocker goes just under it, so a tap outside closes it.
class AnimMenu final : public engine::Component {
public:
    /// Sorting orders of the lifted menu and of its blocker.
    static constexpr int kMenuSortingOrder = 30000;
    static constexpr int kBlockerSortingOrder = 29999;

    engine::Ref<AnimPopup> popup;
    engine::Ref<engine::SceneObject> blocker;

    void OpenMenu();
    void CloseMenu();
    /// Run by the popup's `onOpen` and `onClose`.
    void OpenMenuOnly();
    void CloseMenuOnly();

    template <std::derived_from<engine::Component> T>
    static engine::Ref<T> GetOrAddComponent(const engine::Ref<engine::SceneObject>& object) {
        return object ? object->GetOrAdd<T>() : engine::Ref<T>();
    }

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    /// Lets go of the popup's events and the blocker, which hold this menu in turn.
    void OnDestroyed() override;
};

}  // namespace game
