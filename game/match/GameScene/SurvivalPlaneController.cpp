/*
 * Flies the plane along one line and raises an event at each stage of the flight. At start, a
 * routine picks the line, levels its ends, stores the distances and draws the map flags;
 * StartPlane then records the time and arms four one-shot events. Each fixed step turns the
 * elapsed time into a distance, which decides whether an event is due and where the plane stands.
 * The last event stops the movement and begins a shrinking tween, whose end removes the flags.
 * StartPlane relies on the routine having finished, because the stored distances are 0 until then.
 */
#include <game/match/GameScene/SurvivalPlaneController.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/hud/UIMap/MiniMapManager.h>

#include <base/Collation.h>
#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <netplay/Network.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>

namespace game {

namespace {
constexpr std::string_view kLog = "game.match";

std::string Describe(glm::vec3 v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

engine::Color ColourOf(glm::vec4 c) { return {c.r, c.g, c.b, c.a}; }

/// A window flag: shown while its point is, in the window's icon and colour, without a name.
void PaintFlag(const engine::Ref<MapFlag>& flag, const engine::Ref<engine::SpriteAsset>& sprite, glm::vec4 colour) {
    if (!flag) return;
    flag->activeWithGameobject = true;
    if (const engine::Ref<ui::Image> icon = flag->Owner()->FindInChildren<ui::Image>(true)) {
        if (sprite) icon->SetSprite(engine::SpriteOf(sprite));
        icon->SetColor(ColourOf(colour));
    }
    if (const engine::Ref<ui::Label> name = flag->Owner()->FindInChildren<ui::Label>(true)) name->SetText("");
}

/// The pair's flag on one map: [0] the mini map, [1] the full map.
engine::Ref<MapFlag> FlagOn(const std::vector<engine::Ref<MapFlag>>& pair, std::size_t map) {
    // A missing flag comes back as an empty reference, for which DrawFlightLine draws nothing.
    return map < pair.size() ? pair[map] : engine::Ref<MapFlag>();
}
}  // namespace

void SurvivalPlaneController::Serialize(engine::Archive& a) {
    a.Field("playerContainer", playerContainer);
    a.Field("planeY", planeY);
    a.Field("planeSpeed", planeSpeed);
    a.Field("pathList", pathList);
    a.Field("OnPlaneStart", OnPlaneStart);
    a.Field("OnPlaneJumpEnable", OnPlaneJumpEnable);
    a.Field("OnPlaneJumpDisable", OnPlaneJumpDisable);
    a.Field("OnPlaneStop", OnPlaneStop);
    a.Field("OnPlaneFixedUpdate", OnPlaneFixedUpdate);
    a.Field("planeCamera", planeCamera);
    a.Field("jumpEnableSprite", jumpEnableSprite);
    a.Field("jumpEnableColor", jumpEnableColor);
    a.Field("jumpDisableSprite", jumpDisableSprite);
    a.Field("jumpDisableColor", jumpDisableColor);
    a.Field("planeSprite", planeSprite);
    a.Field("lineSprite", lineSprite);
    a.Field("Model3d", Model3d);
}

engine::FieldProblems SurvivalPlaneController::CheckFields() const {
    engine::FieldProblems problems;
    if (pathList.empty()) problems.push_back({"pathList", "the plane needs at least one flight line"});
    // Written as a negated comparison so that NaN is reported too; `planeSpeed <= 0` would let it
    // pass.
    if (!(planeSpeed > 0.0f)) problems.push_back({"planeSpeed", "the plane needs a speed above 0"});
    return problems;
}

void SurvivalPlaneController::OnCreate() { intance = engine::Ref<SurvivalPlaneController>(this); }

void SurvivalPlaneController::OnDestroyed() {
    // A newer plane may have taken over the shared reference, and the older one must not clear it.
    if (intance.Get() == this) intance = {};
}

void SurvivalPlaneController::OnStart() { StartRoutine(SetupPlane()); }

engine::Ref<SurvivalPlanePath> SurvivalPlaneController::currentPath() const {
    // The index is -1 until set-up has chosen a line, so the range is tested before the cast to an
    // unsigned type.
    if (currentPathIndex < 0 || currentPathIndex >= static_cast<int>(pathList.size())) return {};
    return pathList[static_cast<std::size_t>(currentPathIndex)];
}

double SurvivalPlaneController::traveltime() const { return engine::Clock::Current().RealTime() - startTime; }
// Distance comes from the elapsed time and is not added up step by step, so slow or missed steps
// cause no drift. At 15 units per second, 10 seconds give 150 units.
float SurvivalPlaneController::travelDistance() const { return static_cast<float>(traveltime()) * planeSpeed; }

int SurvivalPlaneController::PathIndexFor(std::string_view roomName, std::size_t lineCount) {
    // The sum is cut to 0 to 999, so 2345 gives the seed 345. The vector holds only zeros and
    // carries nothing but the number of lines; clients need equally long lists in the same order
    // to fly the same line.
    const std::uint64_t seed = base::Utf16UnitSum(roomName) % 1000;
    return ExtentionMethods::GetRandomIndex(std::vector<int>(lineCount), seed);
}

engine::Routine SurvivalPlaneController::SetupPlane() {
    audioSource = Get<engine::SoundSource>();
    // The sound stays muted through the countdown; the start event in OnFixedStep turns it on.
    if (audioSource) audioSource->SetMuted(true);
    if (planeCamera) planeCamera->SetEnabled(false);
    co_await engine::Seconds(0.5);
    const net::room::RoomClient* room = netplay::Network::Room();
    const std::string roomName = room && room->CurrentRoom() ? room->CurrentRoom()->name : std::string();
    currentPathIndex = PathIndexFor(roomName, pathList.size());
    const engine::Ref<SurvivalPlanePath> path = currentPath();
    // Covers an empty list as well as a line that lacks an end. Leaving here means that no
    // distance is stored and no flag is made.
    if (!path || !path->startPoint || !path->endPoint) {
        base::Log::Error(kLog, "the survival plane has no flight line to fly");
        co_return;
    }
    // Both ends are raised to the flight height before anything is measured, so the length,
    // direction and window points below describe level flight. With the default height, ends at y
    // 10 and y 40 both move to 250.
    for (const engine::Ref<engine::SceneObject>& end : {path->startPoint, path->endPoint}) {
        glm::vec3 at = end->GetTransform().Position();
        at.y = planeY;
        end->GetTransform().SetPosition(at);
    }
    engine::Transform& plane = Owner()->GetTransform();
    plane.SetPosition(path->startPoint->GetTransform().Position());
    plane.SetLocalScale(glm::vec3(1.0f));
    // The heading depends on where the plane stands, so it turns only after being moved to the
    // start.
    plane.LookAt(path->endPoint);
    // These values are measured once and kept for the whole flight. Moving an end point later
    // would not shift the distances at which events fire.
    totalDistance = path->totalDistance();
    travelDirection = path->direction();
    jumpEnableDistance = path->jumpEnableDistance();
    jumpDisableDistance = path->jumpDisableDistance();
    // The two window edges are only computed points, so each gets an object that a map flag can be
    // attached to.
    const engine::Ref<engine::SceneObject> enable = engine::SceneObject::Create("JumpEnabelPoint", path->Owner());
    enable->GetTransform().SetPosition(path->jumpEnablePoint());
    const engine::Ref<engine::SceneObject> disable = engine::SceneObject::Create("JumpDisablePoint", path->Owner());
    disable->GetTransform().SetPosition(path->jumpDisablePoint());
    CreateMapFlags(enable, disable);
    // Hidden until StartPlane. The plane's flag is attached to this model and shown only while it
    // is active, so the flag waits as well.
    if (Model3d) Model3d->SetActive(false);
}

void SurvivalPlaneController::CreateMapFlags(const engine::Ref<engine::SceneObject>& enable, const engine::Ref<engine::SceneObject>& disable) {
    const engine::Ref<MiniMapManager> maps = MiniMapManager::intance;
    // The flight does not depend on the maps; without a manager the flag lists simply stay empty.
    if (!maps) return;
    jumpEnableFlags = maps->CreateStaticPlaceFlag(enable);
    for (const engine::Ref<MapFlag>& flag : jumpEnableFlags) PaintFlag(flag, jumpEnableSprite, jumpEnableColor);
    jumpDisableFlags = maps->CreateStaticPlaceFlag(disable);
    for (const engine::Ref<MapFlag>& flag : jumpDisableFlags) PaintFlag(flag, jumpDisableSprite, jumpDisableColor);
    // The plane shows as its heading alone: the map's player flag has its dot on the flag
    // itself and the heading on its arrow.
    planeFlags = maps->CreateDynamicFlag(Model3d ? Model3d : Owner());
    for (const engine::Ref<MapFlag>& flag : planeFlags) {
        if (!flag) continue;
        flag->activeWithGameobject = true;
        if (const engine::Ref<ui::Label> label = flag->Owner()->FindInChildren<ui::Label>(true)) label->SetText("");
        // The dot is made transparent and its object stays active, so the arrow can still be
        // shown.
        if (const engine::Ref<ui::Image> dot = flag->Owner()->Get<ui::Image>()) dot->SetColor({1.0f, 1.0f, 1.0f, 0.0f});
        if (const engine::Ref<ui::Rect> arrow = flag->direcationUI) {
            arrow->SetAnchoredPosition(glm::vec2(0.0f));
            arrow->SetSizeDelta({80.0f, 80.0f});
            if (const engine::Ref<ui::Image> icon = arrow->Owner()->Get<ui::Image>()) {
                if (planeSprite) icon->SetSprite(engine::SpriteOf(planeSprite));
                icon->SetColor(engine::Color::White());
            }
        }
        flag->Owner()->GetTransform().SetAsFirstSibling();
    }
    // The lines come last because each one needs both window flags of its map.
    localPlaneLine = DrawFlightLine(maps->localMarkerline, FlagOn(jumpEnableFlags, 0), FlagOn(jumpDisableFlags, 0));
    globalPlaneLine = DrawFlightLine(maps->globalMarkerline, FlagOn(jumpEnableFlags, 1), FlagOn(jumpDisableFlags, 1));
}

engine::Ref<ui::Rect> SurvivalPlaneController::DrawFlightLine(const engine::Ref<ui::Rect>& prototype, const engine::Ref<MapFlag>& from,
                                                              const engine::Ref<MapFlag>& to) const {
    if (!prototype || !from || !to || !from->rectTransform() || !to->rectTransform()) return {};
    // The copy shares the flag's parent, so the flags' anchored positions can be used for the line
    // without conversion.
    const engine::Ref<engine::SceneObject> copy = engine::Clone(prototype->Owner(), from->Owner()->GetTransform().Parent());
    const engine::Ref<ui::Rect> line = copy ? copy->Get<ui::Rect>() : engine::Ref<ui::Rect>();
    if (!line) return {};
    copy->SetName("PlaneLine");
    copy->SetActive(true);
    copy->GetTransform().SetAsFirstSibling();
    if (const engine::Ref<ui::Image> image = copy->Get<ui::Image>()) {
        if (lineSprite) image->SetSprite(engine::SpriteOf(lineSprite));
        image->SetColor(engine::Color::White());
    }
    // Turned about its start: it begins at the opening flag and reaches the closing one, whose
    // icon points along the flight.
    line->SetPivot({0.0f, 0.5f});
    // The references are captured by value because the listeners outlive this call. They are
    // tested each time, since a flag or the line may be gone when an update arrives.
    const auto place = [line, from, to] {
        if (!line || !from || !to) return;
        const glm::vec2 a = from->rectTransform()->AnchoredPosition();
        const glm::vec2 b = to->rectTransform()->AnchoredPosition();
        // With the flags at (0, 0) and (30, 40), the angle is about 53.1 degrees and the line is
        // 50 long. The closing flag turns to about -36.9 degrees, which makes an icon drawn
        // pointing up face along the line.
        const float angle = glm::degrees(std::atan2(b.y - a.y, b.x - a.x));
        line->SetAnchoredPosition(a);
        line->Owner()->GetTransform().SetLocalEulerAngles({0.0f, 0.0f, angle});
        line->SetSizeDelta({glm::distance(a, b), 5.0f});
        to->Owner()->GetTransform().SetLocalEulerAngles({0.0f, 0.0f, angle - 90.0f});
    };
    // Places the line at once, without waiting for the flags' first position update.
    place();
    (void)from->onUpdatePos.AddListener(place);
    (void)to->onUpdatePos.AddListener(place);
    return line;
}

void SurvivalPlaneController::RemoveMapFlags() {
    if (const engine::Ref<MiniMapManager> maps = MiniMapManager::intance) {
        maps->DestoryStaticFlag(jumpEnableFlags, true);
        maps->DestoryStaticFlag(jumpDisableFlags, true);
        maps->DestoryDynamicFlag(planeFlags, true);
    }
    // The lists are emptied even when there is no map manager, so no flag references are kept
    // after the flight.
    jumpEnableFlags.clear();
    jumpDisableFlags.clear();
    planeFlags.clear();
    // The lines are clones made by this class and are not in the flag lists given to the map
    // manager, so they are destroyed here.
    for (engine::Ref<ui::Rect>* line : {&localPlaneLine, &globalPlaneLine}) {
        if (*line) engine::Destroy(line->Get()->Owner());
        *line = {};
    }
}

void SurvivalPlaneController::StartPlane() {
    if (Model3d) Model3d->SetActive(true);
    // The flight is measured from this moment, so calling this again would begin the line anew
    // with all four events armed.
    startTime = engine::Clock::Current().RealTime();
    isMoving = true;
    canOnPlaneStart = canOnPlaneJumpEnable = canOnPlaneJumpDisable = canOnPlaneStop = true;
}

void SurvivalPlaneController::PlaceAt(float distance) {
    const engine::Ref<SurvivalPlanePath> path = currentPath();
    if (!path || !path->startPoint) return;
    // Measured from the start point each time, not from the plane's last position, so placing it
    // twice at one distance gives the same spot.
    Owner()->GetTransform().SetPosition(path->startPoint->GetTransform().Position() + travelDirection * distance);
}

void SurvivalPlaneController::OnFixedStep() {
    if (!isMoving) return;
    const float d = travelDistance();
    // One event per step, in flight order, even when a long pause passed several of them.
    if (canOnPlaneStart && d > 0.0f) {
        // Each event's flag is cleared before the event is raised, so the next step moves on to
        // the later stages.
        canOnPlaneStart = false;
        PlaceAt(0.0f);
        OnPlaneStart.Raise();
        if (audioSource && GameManager::isSfxEffects()) audioSource->SetMuted(false);
        base::Log::Info(kLog, "OnPlaneStart at " + Describe(Owner()->GetTransform().Position()));
    } else if (canOnPlaneJumpEnable && d >= jumpEnableDistance) {
        canOnPlaneJumpEnable = false;
        // The plane is put exactly on the event's distance before listeners run. If a pause
        // carried it to 950 in the example above, this step still places it at 100, the next at
        // 900, and the one after that at its travelled distance.
        PlaceAt(jumpEnableDistance);
        OnPlaneJumpEnable.Raise();
        base::Log::Info(kLog, "OnPlaneJumpEnable at " + Describe(Owner()->GetTransform().Position()));
    } else if (canOnPlaneJumpDisable && d >= jumpDisableDistance) {
        canOnPlaneJumpDisable = false;
        PlaceAt(jumpDisableDistance);
        OnPlaneJumpDisable.Raise();
        base::Log::Info(kLog, "OnPlaneJumpDisable at " + Describe(Owner()->GetTransform().Position()));
    } else if (canOnPlaneStop && d >= totalDistance) {
        canOnPlaneStop = false;
        PlaceAt(totalDistance);
        OnPlaneStop.Raise();
        base::Log::Info(kLog, "OnPlaneStop at " + Describe(Owner()->GetTransform().Position()));
        // Ends the movement before the shrinking starts, so later steps neither move the plane nor
        // raise events.
        isMoving = false;
        if (audioSource) audioSource->SetMuted(true);
        DestroyPlane();
    } else {
        PlaceAt(d);
    }
    // Comes after the placement, so listeners see this step's position. The stopping step still
    // raises it once.
    OnPlaneFixedUpdate.Raise();
}

// The component itself is not destroyed: the plane shrinks, and only when that ends are the flags
// removed and the model hidden.
void SurvivalPlaneController::DestroyPlane() {
    // The tween can outlast the plane, so its callback holds a reference it can test instead of a
    // bare `this`.
    const engine::Ref<SurvivalPlaneController> self(this);
    (void)engine::Tweens::Start(engine::Tweens::Scale(Owner(), glm::vec3(0.0f), 10.0f).OnComplete([self] {
        if (!self) return;
        self->RemoveMapFlags();
        if (self->Model3d) self->Model3d->SetActive(false);
    }));
}

}  // namespace game
