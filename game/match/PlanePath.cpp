/*
 * Plays the plane's arrival as a chain: `EntryPlane` hides the touch controls and flies the plane
 * in, the end of that flight starts `FadeStartEnd`, and after the fade time this sends the plane
 * out through `ExitPlane` and starts the level. `cr` holds the path of the flight at hand:
 * `OnActivate` builds the fly-in and `ExitPlane` replaces it, so `ExitPlane` belongs after the
 * fly-in has ended. The level start does not wait for the fly-out.
 */
#include <game/match/PlanePath.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/hud/LevelUI.h>
#include <game/match/CinematicManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/server/GeneralFunction.h>

#include <engine/anim/Tweens.h>
#include <engine/sound/SoundComponents.h>

#include <array>

namespace game {

namespace {

void HideTouchControls(bool hide) {
    if (LevelUI::instance && LevelUI::instance->onScreenControlManager) {
        LevelUI::instance->onScreenControlManager->disableAllControll(hide);
    }
}

/// The straight flight from `from` to `to`, both ends doubled as the spline's control points.
engine::SplinePath Flight(const engine::Ref<engine::SceneObject>& from, const engine::Ref<engine::SceneObject>& to) {
    // A missing start counts as the origin and a missing end as the start, which makes a flight
    // that stays in place.
    const glm::vec3 a = from ? from->GetTransform().Position() : glm::vec3(0.0f);
    const glm::vec3 b = to ? to->GetTransform().Position() : a;
    const std::array<glm::vec3, 4> points{a, a, b, b};
    return engine::SplinePath::WithControlEnds(points);
}

}  // namespace

void PlanePath::Serialize(engine::Archive& a) {
    a.Field("PlaneEntry", PlaneEntry);
    a.Field("PlaneExit", PlaneExit);
    a.Field("planeSpeed", planeSpeed);
    a.Field("planeExitSpeed", planeExitSpeed);
    a.Field("PlaneObject", PlaneObject);
    a.Field("planeCamera", planeCamera);
    a.Field("OnEntryCompelte", OnEntryCompelte);
    a.Field("OnExitCompelte", OnExitCompelte);
    a.Method("EntryPlane", &PlanePath::EntryPlane);
}

engine::FieldProblems PlanePath::CheckFields() const {
    engine::FieldProblems problems;
    if (PlaneEntry.size() < 2) problems.push_back({"PlaneEntry", "the fly-in needs its first and last point"});
    if (PlaneExit.empty()) problems.push_back({"PlaneExit", "the fly-out needs its end point"});
    return problems;
}

void PlanePath::OnActivate() {
    if (PlaneEntry.size() >= 2) cr = Flight(PlaneEntry[0], PlaneEntry[1]);
}

void PlanePath::OnStart() {
    if (!instance) instance = engine::Ref<PlanePath>(this);
    if (planeCamera) planeCamera->useOcclusionCulling = false;
}

void PlanePath::OnDestroyed() {
    // Another plane's end must not clear the entry of the one that registered first.
    if (instance.Get() == this) instance = {};
}

void PlanePath::EntryPlane() {
    HideTouchControls(true);
    if (!PlaneObject) return;
    const engine::Ref<PlanePath> self(this);
    (void)engine::Tweens::Start(engine::Tweens::MoveAlong(PlaneObject, cr, planeSpeed).OnComplete([self] {
        if (!self) return;
        self->OnEntryCompelte.Raise();
        if (self->PlaneObject) {
            if (const auto sound = self->PlaneObject->Get<engine::SoundSource>()) sound->SetSpatialBlend(1.0f);
        }
        self->StartRoutine(self->FadeStartEnd(1.5f));
    }));
}

engine::Routine PlanePath::FadeStartEnd(float fadeTime) {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    // Started on the level manager and not awaited: the set-up runs beside the fade, and the wait
    // below is by time alone.
    if (level) level->StartRoutine(level->SetupMissionData());
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    if (session && session->FadePopup) session->FadePopup->Open();
    if (LevelUI::instance && LevelUI::instance->missionInfoTextPopup) LevelUI::instance->missionInfoTextPopup->Close();
    co_await engine::Seconds(fadeTime);
    // The view changes over before the fade popup is told to close: the plane is sent off and its
    // camera hidden first.
    ExitPlane();
    if (planeCamera) planeCamera->Owner()->SetActive(false);
    if (session && session->FadePopup) session->FadePopup->Close();
    HideTouchControls(false);
    if (LevelManager::instance) LevelManager::instance->EmitStartGameRoomEvent();
    if (LevelUI::instance) {
        // The text is brought up to date before its popup shows again.
        LevelUI::instance->UpdateMissionDisplay();
        if (LevelUI::instance->missionInfoTextPopup) LevelUI::instance->missionInfoTextPopup->Open();
    }
    if (CinematicManager::instance && CinematicManager::instance->isInitialClipAdded) CinematicManager::instance->PlayCinematic(0);
}

void PlanePath::ExitPlane() {
    // The fly-out begins at the fly-in's end, so it needs the second entry point too.
    if (PlaneEntry.size() < 2 || PlaneExit.empty() || !PlaneObject) return;
    cr = Flight(PlaneEntry[1], PlaneExit[0]);
    const engine::Ref<PlanePath> self(this);
    (void)engine::Tweens::Start(engine::Tweens::MoveAlong(PlaneObject, cr, planeExitSpeed).OnComplete([self] {
        if (!self) return;
        // Raised first, so listeners still find the plane; its removal is delayed as well.
        self->OnExitCompelte.Raise();
        if (self->PlaneObject) engine::Destroy(self->PlaneObject, 2.0);
    }));
}

}  // namespace game
