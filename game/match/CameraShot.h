#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/render/CameraRig.h>

#include <string>

namespace game {

/// One cinematic shot: a dolly track the rig camera travels while it looks at a target.
struct CameraShot {
    std::string shotName;
    engine::Ref<engine::TrackPath> dollyTrack;
    engine::Ref<engine::SceneObject> target;
    /// Track length units per second.
    float speed = 1.0f;
    engine::ContentEvent<> onComplete;

    void Serialize(engine::Archive& a) {
        a.Field("shotName", shotName);
        a.Field("dollyTrack", dollyTrack);
        a.Field("target", target);
        a.Field("speed", speed);
        a.Field("onComplete", onComplete);
    }
};

}  // namespace game
