#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

#include <vector>

namespace kit {
class ShooterManager;
}

namespace game {

class MP_vThrowManager;

/// The player's voice lines: on the owner's device, a random line at each reload and each
/// throw, as a flat sound effect.
class MyPlayerVoiceComs final : public engine::Component {
public:
    void Serialize(engine::Archive& a) {
        a.Field("reloadCommsClips", reloadCommsClips);
        a.Field("throwObjectClips", throwObjectClips);
    }

    std::vector<engine::Ref<engine::AudioClipAsset>> reloadCommsClips;
    std::vector<engine::Ref<engine::AudioClipAsset>> throwObjectClips;

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Ref<kit::ShooterManager> shooter_;
    engine::Ref<MP_vThrowManager> thrower_;
    engine::ListenerId reloadListener_{};
    engine::ListenerId throwListener_{};
};

}  // namespace game
