#pragma once

#include <game/hud/UIMap/MapFlag.h>
#include <game/match/GameScene/SurvivalPlanePath.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/ContentError.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Canvas.h>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <vector>

namespace game {

/// The survival transport plane: every client flies its own copy along the same line (chosen by
/// the room's name, so no message is needed) from the end of its start countdown, in real time.
/// Players may jump only inside the line's window.
class SurvivalPlaneController final : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    [[nodiscard]] engine::FieldProblems CheckFields() const;

    /// The last plane created.
    static inline thread_local engine::Ref<SurvivalPlaneController> intance;

    engine::Ref<engine::SceneObject> playerContainer;
    float planeY = 250.0f;
    float planeSpeed = 15.0f;
    std::vector<engine::Ref<SurvivalPlanePath>> pathList;
    engine::ContentEvent<> OnPlaneStart, OnPlaneJumpEnable, OnPlaneJumpDisable, OnPlaneStop, OnPlaneFixedUpdate;
    engine::Ref<engine::Camera> planeCamera;
    engine::Ref<engine::SpriteAsset> jumpEnableSprite, jumpDisableSprite, planeSprite, lineSprite;
    glm::vec4 jumpEnableColor{1.0f}, jumpDisableColor{1.0f};
    int currentPathIndex = -1;
    double startTime = 0.0;
    float totalDistance = 0.0f, jumpEnableDistance = 0.0f, jumpDisableDistance = 0.0f;
    glm::vec3 travelDirection{0.0f};
    bool isMoving = false;
    bool canOnPlaneStart = false, canOnPlaneJumpEnable = false, canOnPlaneJumpDisable = false, canOnPlaneStop = false;
    /// Flag pairs on the maps, mini map first: where the jump window opens, where it closes, the plane.
    std::vector<engine::Ref<MapFlag>> jumpEnableFlags, jumpDisableFlags, planeFlags;
    /// The flight line on the mini map and on the full map.
    engine::Ref<ui::Rect> localPlaneLine, globalPlaneLine;
    engine::Ref<engine::SoundSource> audioSource;
    engine::Ref<engine::SceneObject> Model3d;

    /// The chosen line; none before the set-up or without lines.
    [[nodiscard]] engine::Ref<SurvivalPlanePath> currentPath() const;
    /// Real seconds since the flight began.
    [[nodiscard]] double traveltime() const;
    [[nodiscard]] float travelDistance() const;

    /// The line a room of that name flies: the same on every client.
    [[nodiscard]] static int PathIndexFor(std::string_view roomName, std::size_t lineCount);

    /// Begins the flight.
    void StartPlane();

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFixedStep() override;
    void OnDestroyed() override;

private:
    engine::Routine SetupPlane();
    void PlaceAt(float distance);
    void DestroyPlane();
    /// The window's two flags, the plane's flag and the flight line on both maps.
    void CreateMapFlags(const engine::Ref<engine::SceneObject>& enable, const engine::Ref<engine::SceneObject>& disable);
    /// A copy of the map's line `prototype` from the `from` flag toward the `to` flag, kept on
    /// them as the map moves its flags.
    [[nodiscard]] engine::Ref<ui::Rect> DrawFlightLine(const engine::Ref<ui::Rect>& prototype, const engine::Ref<MapFlag>& from,
                                                       const engine::Ref<MapFlag>& to) const;
    void RemoveMapFlags();
};

}  // namespace game
