#pragma once

#include <game/core/AnimPopup/AnimPopup.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace game {

/// An argument-less action of a component that follows the sound settings: equal to another
/// when it names the same object and operation, and empty once its object is destroyed.
class SoundSettingAction {
public:
    SoundSettingAction() = default;
    template <class T>
    SoundSettingAction(const engine::Ref<T>& owner, void (T::*method)()) : owner_(owner) {
        static_assert(sizeof(method) <= sizeof(method_), "member pointer too large");
        if (!owner) return;
        std::memcpy(method_.data(), &method, sizeof(method));
        methodSize_ = sizeof(method);
        call_ = [held = owner, method] {
            if (held) ((*held).*method)();
        };
    }

    [[nodiscard]] bool Empty() const { return !call_ || !owner_; }
    void operator()() const {
        if (!Empty()) call_();
    }
    bool operator==(const SoundSettingAction& other) const {
        return owner_.Get() == other.owner_.Get() && methodSize_ == other.methodSize_ && method_ == other.method_;
    }

private:
    engine::Ref<engine::Component> owner_;
    std::array<unsigned char, 32> method_{};
    std::size_t methodSize_ = 0;
    std::function<void()> call_;
};

/// The settings screen, as far as the rest of the game reaches it: opening it from the hub or
/// a level, and the list of sound-setting listeners through which every audio owner learns
/// that music or effects were switched.
class SettingScreen : public engine::Component {
public:
    /// The settings screen that woke first; it owns the list.
    static inline thread_local engine::Ref<SettingScreen> instance;

    engine::Ref<AnimPopup> popup;
    /// Shown only when the screen opens in the hub.
    std::vector<engine::Ref<engine::SceneObject>> showOnlyInHomeScene;
    /// The account entries: changing the password (e-mail accounts) and connecting an e-mail
    /// (guests); hub only.
    engine::Ref<engine::SceneObject> changePasswordObject;
    engine::Ref<engine::SceneObject> connectToEmailObject;
    /// Hidden inside a level: the tutorial button, the quality and frame-rate options.
    engine::Ref<engine::SceneObject> TutorialButtonsObject;
    engine::Ref<engine::SceneObject> DisableQualityButtonsObject;

    /// Opens the screen with the entries of where it is opened (hub, level, elsewhere).
    void OpenSettingPopup();

    std::vector<SoundSettingAction> OnSoundSettingChangeList;

    /// Adds the action (no duplicate check) and runs it at once; an empty one is ignored.
    void AddOnSoundSettingChange(const SoundSettingAction& action);
    /// Removes the first equal entry; an empty or unknown action changes nothing else.
    void RemoveOnSoundSettingChange(const SoundSettingAction& action);
    /// Runs every listener in list order, after dropping those whose owner is gone.
    void InvokeSoundSettingChange();
    /// The music and effects switches: store the value, then tell the listeners.
    void OnMusicChange(bool on);
    void OnSfxChange(bool on);

    /// Registers with the screen when there is one; without it (a level played on its own) the
    /// action still runs once, so the owner starts with the current switches applied.
    static void Follow(const SoundSettingAction& action);
    static void Unfollow(const SoundSettingAction& action);

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Purge();
};

}  // namespace game
