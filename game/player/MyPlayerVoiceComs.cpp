/*
 * Plays a random voice clip when the local player reloads or throws. OnStart finds the shooter and
 * throw managers among the character's children and listens to their events, and OnDestroyed
 * removes those listeners again.
 */
#include <game/player/MyPlayerVoiceComs.h>

#include <game/core/GameManager.h>
#include <game/player/MP_vThrowManager.h>

#include <character/ShooterManager.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

namespace game {

namespace {

void PlayRandom(const std::vector<engine::Ref<engine::AudioClipAsset>>& clips) {
    const engine::Ref<engine::AudioClipAsset>* clip = engine::Random::Shared().Element(clips);
    // Covers both a list that yields no clip and a chosen entry that is empty.
    if (clip != nullptr && *clip) GameManager::PlaySFXSound(engine::ClipOf(*clip), 1.0f);
}

}  // namespace

void MyPlayerVoiceComs::OnStart() {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    // A copy attaches no listeners, so other players' reloads and throws play nothing on this
    // device.
    if (!view || !view->OwnedHere()) return;
    const engine::Ref<MyPlayerVoiceComs> self(this);
    shooter_ = Owner()->FindInChildren<kit::ShooterManager>(true);
    if (shooter_) {
        reloadListener_ = shooter_->reloadStarted.AddListener([self] {
            if (self) PlayRandom(self->reloadCommsClips);
        });
    }
    thrower_ = Owner()->FindInChildren<MP_vThrowManager>(true);
    if (thrower_) {
        throwListener_ = thrower_->objectThrown.AddListener([self](const engine::Ref<engine::SceneObject>&) {
            if (self) PlayRandom(self->throwObjectClips);
        });
    }
}

void MyPlayerVoiceComs::OnDestroyed() {
    // Only managers that were found have a listener to remove; on a copy both references are still
    // empty.
    if (shooter_) (void)shooter_->reloadStarted.RemoveListener(reloadListener_);
    if (thrower_) (void)thrower_->objectThrown.RemoveListener(throwListener_);
    shooter_ = {};
    thrower_ = {};
}

}  // namespace game
