#pragma once

#include <engine/anim/Ease.h>
#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/render/CameraRig.h>

#include <string>

namespace game {

/// One leg of a helicopter route: where it ends, how long the flight takes and what the scene
/// binds to its start and end (the take-down or take-up, leaning, shaking).
struct PathData {
    /// The designer's label.
    std::string PathName;
    engine::Ref<engine::SceneObject> EndTransform;
    /// The route waits after this leg until `ChoperManager::MoveToNextPath`.
    bool HoldAnimation = false;
    float Duration = 0.0f;
    float Delay = 0.0f;
    bool IsStartTurbulance = false;
    bool IsLeanStart = false;
    /// Degrees the roll may reach when the helicopter turns to the leg's end.
    float MaxTiltAngle = 30.0f;
    bool IsRotateToTarget = true;
    float RotateDuration = 0.0f;
    engine::ContentEvent<> OnStarted;
    engine::ContentEvent<> OnCompleted;
    engine::Ease AnimType = engine::Ease::InOutQuad;
    /// The camera that shows this leg; none keeps the previous one.
    engine::Ref<engine::RigCamera> VmCamera;

    void Serialize(engine::Archive& a) {
        a.Field("PathName", PathName);
        a.Field("EndTransform", EndTransform);
        a.Field("HoldAnimation", HoldAnimation);
        a.Field("Duration", Duration);
        a.Field("Delay", Delay);
        a.Field("IsStartTurbulance", IsStartTurbulance);
        a.Field("IsLeanStart", IsLeanStart);
        a.Field("MaxTiltAngle", MaxTiltAngle);
        a.Field("IsRotateToTarget", IsRotateToTarget);
        a.Field("RotateDuration", RotateDuration);
        a.Field("OnStarted", OnStarted);
        a.Field("OnCompleted", OnCompleted);
        a.Field("AnimType", AnimType);
        a.Field("VmCamera", VmCamera);
    }
};

}  // namespace game
