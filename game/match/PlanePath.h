#pragma once

#include <engine/anim/SplinePath.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>

#include <vector>

namespace game {

/// A story level's plane fly-in: the plane flies in with its own camera, the screen fades while
/// the missions are set up, the level starts and the plane flies out again.
class PlanePath final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<PlanePath> instance;

    /// [0] where the plane first shows, [1] where the fly-in ends and the fly-out begins.
    std::vector<engine::Ref<engine::SceneObject>> PlaneEntry;
    /// [0] where the fly-out ends.
    std::vector<engine::Ref<engine::SceneObject>> PlaneExit;
    /// Seconds of the fly-in and of the fly-out.
    float planeSpeed = 2.0f;
    float planeExitSpeed = 5.0f;
    engine::Ref<engine::SceneObject> PlaneObject;
    engine::Ref<engine::Camera> planeCamera;
    engine::ContentEvent<> OnEntryCompelte;
    engine::ContentEvent<> OnExitCompelte;
    engine::SplinePath cr;

    void EntryPlane();
    void ExitPlane();
    engine::Routine FadeStartEnd(float fadeTime);
    [[nodiscard]] engine::FieldProblems CheckFields() const;

protected:
    void OnActivate() override;
    void OnStart() override;
    void OnDestroyed() override;
};

}  // namespace game
