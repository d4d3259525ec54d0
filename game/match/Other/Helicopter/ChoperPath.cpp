/*
 * Flies the helicopter held by `ChoperManager` along a route, one position tween per leg.
 * `StartChoper` drives it: it places the helicopter for leg 0, starts the current leg's move and
 * returns; the move's completion advances `pathIndex` and calls it again, unless the leg holds.
 * `pathIndex` and `flying_` are the whole progress of a route, so flying it again takes a
 * `ResetPath` first. Once the legs run out, `EndRoute` hides the helicopter and tells the manager.
 */
#include <game/match/Other/Helicopter/ChoperPath.h>

#include <game/match/Other/Helicopter/Choper.h>
#include <game/match/Other/Helicopter/ChoperManager.h>

#include <engine/anim/Tweens.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

engine::Ref<engine::SceneObject> HelicopterObject() {
    const engine::Ref<ChoperManager> manager = ChoperManager::instance;
    return manager ? manager->HelicopterObj : engine::Ref<engine::SceneObject>();
}

/// `degrees` brought into 0 .. 360.
float Wrapped(float degrees) {
    // `fmod` keeps the sign of its input: -30 stays -30 and becomes 330 below, while 725 gives 5.
    const float w = std::fmod(degrees, 360.0f);
    return w < 0.0f ? w + 360.0f : w;
}

/// The angle equal to `target` (mod 360) nearest `current`, so a turn takes the short way.
float Nearest(float current, float target) {
    // `remainder` gives -180 .. 180: from 350 to 10 the difference of -340 becomes 20 and the
    // result is 370. It may lie outside 0 .. 360, which lets a tween turn 20 degrees forward
    // instead of 340 back.
    return current + std::remainder(target - current, 360.0f);
}

}  // namespace

void ChoperPath::Serialize(engine::Archive& a) {
    a.Field("OnActivated", OnActivated);
    a.Field("choperPaths", choperPaths);
    a.Field("CameraContent", CameraContent);
    a.Method("ActivatePath", &ChoperPath::ActivatePath);
    a.Method("StartChoper", &ChoperPath::StartChoper);
    a.Method("ResetPath", &ChoperPath::ResetPath);
    a.Method("SetCurrentCamera", &ChoperPath::SetCurrentCamera);
    a.Method("RotateToTarget", &ChoperPath::RotateToTarget);
    a.Method("LandingRotate", &ChoperPath::LandingRotate);
    a.Method("DisableVMCamera", &ChoperPath::DisableVMCamera);
}

engine::FieldProblems ChoperPath::CheckFields() const {
    engine::FieldProblems problems;
    if (choperPaths.empty()) problems.push_back({"choperPaths", "a route needs at least its starting leg"});
    for (std::size_t i = 0; i < choperPaths.size(); ++i) {
        const std::string at = "choperPaths[" + std::to_string(i) + "]";
        if (choperPaths[i].Duration < 0.0f || choperPaths[i].Delay < 0.0f || choperPaths[i].RotateDuration < 0.0f) {
            problems.push_back({at, "durations and delays are never negative"});
        }
    }
    return problems;
}

void ChoperPath::ActivatePath() {
    OnActivated.Raise();
    StartChoper();
}

// Makes the route flyable from leg 0 again. Left set, `flying_` would make the next `StartChoper`
// return at once; the cancel goes by helicopter because no tween handles are kept.
void ChoperPath::ResetPath() {
    pathIndex = 0;
    flying_ = false;
    if (const engine::Ref<engine::SceneObject> heli = HelicopterObject()) (void)engine::Tweens::Cancel(heli);
}

void ChoperPath::DisableVMCamera() {
    if (CameraContent) CameraContent->SetActive(false);
}

void ChoperPath::SetCurrentCamera() {
    if (pathIndex < 0 || IsOver()) return;
    const engine::Ref<engine::RigCamera> current = choperPaths[static_cast<std::size_t>(pathIndex)].VmCamera;
    if (!current) return;
    for (const PathData& leg : choperPaths) {
        if (!leg.VmCamera || leg.VmCamera == current) continue;
        leg.VmCamera->SetEnabled(false);
        leg.VmCamera->Owner()->SetActive(false);
    }
    current->SetEnabled(true);
    current->Owner()->SetActive(true);
}

// Callers check the index and the helicopter first; both are used here untested.
glm::vec3 ChoperPath::FacingAngles(int index) const {
    const engine::Ref<engine::SceneObject> heli = HelicopterObject();
    const PathData& leg = choperPaths[static_cast<std::size_t>(index)];
    const glm::vec3 from = heli->GetTransform().Position();
    const glm::vec3 to = leg.EndTransform ? leg.EndTransform->GetTransform().Position() : from;
    glm::vec3 angles = heli->GetTransform().LocalEulerAngles();
    const glm::vec3 d = to - from;
    // With no leg end, or the helicopter already on it, there is no direction to normalize, so the
    // current angles stand.
    if (glm::length(d) > 1e-5f) {
        const glm::vec3 dir = glm::normalize(d);
        // A look rotation (forward +z, no roll) as Euler angles: pitch about x, yaw about y.
        angles = glm::vec3(Wrapped(glm::degrees(-std::asin(std::clamp(dir.y, -1.0f, 1.0f)))),
                           Wrapped(glm::degrees(std::atan2(dir.x, dir.z))), 0.0f);
    }
    const glm::vec3 now = heli->GetTransform().LocalEulerAngles();
    // The roll is brought to -180 .. 180 before the limit applies: a kept roll of 320 counts as
    // -40, is held to -30 at a limit of 30, and ends as 330, the equal angle nearest 320. A
    // computed direction has roll 0, so that turn levels the helicopter.
    const float roll = std::clamp(Nearest(0.0f, angles.z), -leg.MaxTiltAngle, leg.MaxTiltAngle);
    return {Nearest(now.x, angles.x), Nearest(now.y, angles.y), Nearest(now.z, roll)};
}

void ChoperPath::RotateToTarget(int index) {
    const engine::Ref<engine::SceneObject> heli = HelicopterObject();
    if (!heli || index < 0 || index >= static_cast<int>(choperPaths.size())) return;
    // The angles are worked out once, from where the helicopter is now; the turn does not follow
    // it along the leg.
    const float seconds = choperPaths[static_cast<std::size_t>(index)].RotateDuration;
    (void)engine::Tweens::Start(engine::Tweens::Rotate(heli, FacingAngles(index), seconds).WithEase(engine::Ease::InOutQuad));
}

void ChoperPath::LandingRotate(int index) {
    const engine::Ref<engine::SceneObject> heli = HelicopterObject();
    if (!heli || index < 0 || index >= static_cast<int>(choperPaths.size())) return;
    const glm::vec3 before = heli->GetTransform().LocalEulerAngles();
    const float seconds = choperPaths[static_cast<std::size_t>(index)].RotateDuration;
    (void)engine::Tweens::Start(engine::Tweens::Rotate(heli, FacingAngles(index), seconds)
                                    .WithEase(engine::Ease::InOutQuad)
                                    .OnComplete([heli, before] {
                                        if (heli) {
                                            (void)engine::Tweens::Start(
                                                engine::Tweens::Rotate(heli, before, 1.0f).WithEase(engine::Ease::InOutQuad));
                                        }
                                    }));
}

void ChoperPath::EndRoute() {
    if (const engine::Ref<engine::SceneObject> heli = HelicopterObject()) heli->SetActive(false);
    if (const engine::Ref<ChoperManager> manager = ChoperManager::instance) manager->OnRouteEnded(*this);
}

void ChoperPath::StartChoper() {
    const engine::Ref<ChoperManager> manager = ChoperManager::instance;
    const engine::Ref<engine::SceneObject> heli = HelicopterObject();
    // A leg in flight goes on by itself: continuing now would fly it twice.
    if (!heli || flying_) return;
    // Leg 0 is no flight: both its events fire here, its hold flag is not read, and the same call
    // goes on to leg 1. The position is set before the object is shown, so it does not appear at
    // its old place.
    if (pathIndex == 0 && !choperPaths.empty()) {
        PathData& start = choperPaths[0];
        if (start.EndTransform) {
            heli->GetTransform().SetPosition(start.EndTransform->GetTransform().Position());
        }
        heli->SetActive(true);
        SetCurrentCamera();
        start.OnStarted.Raise();
        start.OnCompleted.Raise();
        pathIndex = 1;
    }
    // An empty route, or one with just leg 0, ends here in its first call.
    if (IsOver()) {
        EndRoute();
        return;
    }
    PathData& leg = choperPaths[static_cast<std::size_t>(pathIndex)];
    leg.OnStarted.Raise();
    SetCurrentCamera();
    if (leg.IsRotateToTarget) RotateToTarget(pathIndex);
    if (const engine::Ref<Choper> choper = manager ? manager->Helicopter() : engine::Ref<Choper>()) {
        if (leg.IsStartTurbulance) {
            choper->ActivateTurbulence();
        } else {
            choper->DeactivateTurbulence();
        }
    }
    // Without an end the leg moves nowhere but still takes its delay and duration, so it works as
    // a pause.
    const glm::vec3 to = leg.EndTransform ? leg.EndTransform->GetTransform().Position() : heli->GetTransform().Position();
    const engine::Ref<ChoperPath> self(this);
    // The completion looks up its event and hold flag by this copy, not by `pathIndex`, which it
    // advances in between.
    const int flown = pathIndex;
    flying_ = true;
    (void)engine::Tweens::Start(engine::Tweens::Move(heli, to, leg.Duration, engine::TweenSpace::World)
                                    .WithEase(leg.AnimType)
                                    .Delay(leg.Delay)
                                    .OnComplete([self, flown] {
                                        if (!self) return;
                                        self->flying_ = false;
                                        if (flown >= static_cast<int>(self->choperPaths.size())) return;
                                        self->choperPaths[static_cast<std::size_t>(flown)].OnCompleted.Raise();
                                        ++self->pathIndex;
                                        // With three legs, the end of leg 2 makes the index 3 and
                                        // this call ends the route. A last leg that holds leaves
                                        // the helicopter in sight until the route is resumed.
                                        if (!self->choperPaths[static_cast<std::size_t>(flown)].HoldAnimation) self->StartChoper();
                                    }));
}

}  // namespace game
