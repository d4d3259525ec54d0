#pragma once

#include <game/core/LevelScript/EmoteEventInfo.h>

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace game {

/// Emotes of a character model: plays them by state name (on this device, or on every device
/// through the character's view), and while an emote state plays hides the weapon objects,
/// raises the bound events and afterwards puts the character back where the emote began.
/// Main loop only.
class PlayerEmoteManager : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    std::vector<engine::Ref<engine::SceneObject>> weaponObjects;
    std::vector<EmoteEventInfo> emoteEvents;
    engine::ContentEvent<> onEmoteAnimStart;
    engine::ContentEvent<> onEmoteAnimEnd;
    engine::Ref<engine::Animator> animator;
    glm::vec3 lastPosition{0.0f};

    void PlayEmoteAnimationLocal(const std::string& animName);
    /// Every device's copy of the character cross-fades to the emote, this one included.
    void PlayEmoteAnimationRoom(const std::string& animName);
    void OnStateEnter(const engine::AnimatorStateInfo& state);
    void OnStateExit(const engine::AnimatorStateInfo& state);
    void SetWeaponObjectActive(bool active);

protected:
    void OnStart() override;

private:
    [[nodiscard]] EmoteEventInfo* EventsOf(const std::string& name);
};

}  // namespace game
