/*
 * Starts emotes by animation name and brackets each emote state with its side effects. The play
 * methods only request the cross-fade; hiding weapons, raising events and restoring the position
 * happen in OnStateEnter and OnStateExit, which share lastPosition and so must come as a pair,
 * enter first.
 */
#include <game/player/PlayerEmoteManager.h>

#include <base/Log.h>
#include <netplay/Network.h>

namespace game {

namespace {

constexpr const char* kContext = "PlayerEmoteManager";

}  // namespace

void PlayerEmoteManager::Serialize(engine::Archive& a) {
    a.Field("weaponObjects", weaponObjects);
    a.Field("emoteEvents", emoteEvents);
    a.Field("onEmoteAnimStart", onEmoteAnimStart);
    a.Field("onEmoteAnimEnd", onEmoteAnimEnd);
}

void PlayerEmoteManager::OnStart() { animator = Get<engine::Animator>(); }

void PlayerEmoteManager::PlayEmoteAnimationLocal(const std::string& animName) {
    if (!animator) animator = Get<engine::Animator>();
    if (animator) animator->CrossFadeInFixedTime(animName, 0.0f);
}

// Without a network view nothing plays, not even on this device; the call only logs a warning.
void PlayerEmoteManager::PlayEmoteAnimationRoom(const std::string& animName) {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (!view) {
        base::Log::Warning(kContext, Owner()->Name() + ": no network view to play emote \"" + animName + "\" on");
        return;
    }
    (void)view->Rpc("CrossFadeInFixedTime", net::room::Target::AllViaServer, animName, 0.0f);
}

// The first entry with a matching name wins, and no match gives null. The pointer refers into
// emoteEvents, so it must not be kept across changes to that vector.
EmoteEventInfo* PlayerEmoteManager::EventsOf(const std::string& name) {
    for (EmoteEventInfo& info : emoteEvents) {
        if (info.emoteAnimName == name) return &info;
    }
    return nullptr;
}

void PlayerEmoteManager::OnStateEnter(const engine::AnimatorStateInfo& state) {
    SetWeaponObjectActive(false);
    // Recorded before the start events are raised, so a listener that moves the character does not
    // alter the place it returns to.
    lastPosition = Owner()->GetTransform().Position();
    onEmoteAnimStart.Raise();
    if (EmoteEventInfo* info = EventsOf(state.name)) info->onAnimStart.Raise();
}

void PlayerEmoteManager::OnStateExit(const engine::AnimatorStateInfo& state) {
    SetWeaponObjectActive(true);
    onEmoteAnimEnd.Raise();
    if (EmoteEventInfo* info = EventsOf(state.name)) info->onAnimEnd.Raise();
    // The emote's own movement leaves no displacement.
    Owner()->GetTransform().SetPosition(lastPosition);
}

void PlayerEmoteManager::SetWeaponObjectActive(bool active) {
    for (const engine::Ref<engine::SceneObject>& o : weaponObjects) {
        if (o) o->SetActive(active);
    }
}

}  // namespace game
