#pragma once

#include <game/match/CameraShot.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/render/CameraRig.h>

#include <vector>

namespace game {

/// A story level's cinematic shots: the rig camera moves along a shot's dolly track looking at
/// its target, then hands the view back to the player.
class CinematicManager final : public engine::Component {
public:
    void Serialize(engine::Archive& a) {
        a.Field("isInitialClipAdded", isInitialClipAdded);
        a.Field("cameraShots", cameraShots);
        a.Field("cinematicCamera", cinematicCamera);
    }

    static inline thread_local engine::Ref<CinematicManager> instance;

    /// Shot 0 opens the level at the end of the plane fly-in.
    bool isInitialClipAdded = false;
    std::vector<CameraShot> cameraShots;
    engine::Ref<engine::RigCamera> cinematicCamera;

    /// Plays one shot; an index outside the list is refused with a logged error.
    void PlayCinematic(int shotIndex);
    /// Plays shot 0.
    void PlayClip() { PlayCinematic(0); }

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine Shot(int shotIndex);
};

}  // namespace game
