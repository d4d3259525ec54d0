// The step kinds a scripted player uses inside a match: walking over the navigation mesh,
// switching weapons, aiming at and firing on the nearest opponent through the virtual input,
// throwing a grenade, picking up from the nearby-items list, playing an emote, waiting for the
// match's events, kills, respawns and scores, the landing after a survival drop, and losing the
// server connection mid-match.
#include <game/MatchSteps.h>

#include <game/core/EnumNames.h>
#include <game/core/GameManager.h>
#include <game/match/GameScene/AI/Creature/CreatureManager.h>
#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/GameScene/LevelManagerSurvival.h>
#include <game/match/Puzzle/BlockController.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/Inventory/MP_Inventory.h>
#include <game/player/MP_vThrowManager.h>
#include <game/player/NearByItemList.h>
#include <game/player/PlayerEmoteManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <autoplay/Player.h>
#include <character/CharacterController.h>
#include <character/HealthController.h>
#include <character/ParachuteController.h>
#include <character/ShooterManager.h>
#include <character/ThirdPersonInput.h>
#include <engine/core/SceneObject.h>
#include <engine/navigation/NavMesh.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Pointer.h>
#include <net/room/RoomClient.h>
#include <netplay/Network.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace game {

namespace {

engine::Ref<PlayerControllerParent> LocalPlayer() {
    return LevelManager::instance ? LevelManager::instance->localPlayerController : engine::Ref<PlayerControllerParent>();
}

glm::vec3 PositionOf(const engine::Ref<PlayerControllerParent>& p) { return p->Owner()->GetTransform().Position(); }

/// "x, y, z", for the lines that say where something stands.
std::string PointText(const glm::vec3& v) {
    return std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z);
}

/// Whether a story opponent (enemy or creature) can still be shot: in the scene and not dead.
bool Alive(const engine::Ref<engine::SceneObject>& target) {
    if (!target || !target->IsActiveInHierarchy()) return false;
    const auto health = target->Get<kit::HealthController>();
    return !health || !health->IsDead();
}

/// Whether a round from the local player's eyes would reach the target's chest: the first
/// collider on the way, past the player's own, is the target's (or there is none).
bool ClearLine(const engine::Ref<PlayerControllerParent>& me, glm::vec3 from, const engine::Ref<engine::SceneObject>& target) {
    const glm::vec3 to = target->GetTransform().Position() + glm::vec3(0, 1.2f, 0) - from;
    const float length = glm::length(to);
    if (!(length > 1e-3f)) return true;
    for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(from, to / length, length, engine::Physics::DefaultRaycastLayers(),
                                                                     engine::QueryTriggers::Ignore)) {
        const engine::Ref<engine::SceneObject> object = hit.Object();
        if (!object || object->GetTransform().IsChildOf(me->Owner())) continue;
        return object->GetTransform().IsChildOf(target);
    }
    return true;
}

/// The target's chest is seen from the eyes, and the gun's rounds, which leave from its muzzle
/// beside the body, reach it too: past a corner the eyes clear, the rounds may still hit the wall.
bool InSight(const engine::Ref<PlayerControllerParent>& me, const engine::Ref<engine::SceneObject>& target) {
    if (!ClearLine(me, PositionOf(me) + glm::vec3(0, 1.5f, 0), target)) return false;
    const auto shooter = me->Owner()->FindInChildren<kit::ShooterManager>();
    const auto gun = shooter ? shooter->CurrentWeapon() : engine::Ref<kit::ShooterWeapon>();
    return !gun || ClearLine(me, gun->MuzzlePosition(), target);
}

/// The opponent the local player turns to, and whether its shots would reach it.
struct Opponent {
    engine::Ref<engine::SceneObject> object;
    bool inSight = false;
};

/// The nearest living opponent of the local player in sight, else the nearest hidden one (a
/// player waits for it to come out): a player of another team, or one of the story level's live
/// enemies and creatures (not yet captured). A wall between them takes every round, so the
/// nearest one behind a wall is never chosen over one in the open.
Opponent NearestOpponent(const engine::Ref<PlayerControllerParent>& me) {
    Opponent best;
    float bestDistance = std::numeric_limits<float>::max();
    const glm::vec3 at = PositionOf(me);
    auto consider = [&](const engine::Ref<engine::SceneObject>& target) {
        const float d = glm::distance(target->GetTransform().Position(), at);
        if (best.inSight && d >= bestDistance) return;  // only a nearer one in sight does better
        const bool seen = InSight(me, target);
        if (!best.object || (seen && !best.inSight) || (seen == best.inSight && d < bestDistance)) {
            best = {target, seen};
            bestDistance = d;
        }
    };
    for (const auto& p : LevelManager::instance->GetAlivePlayers()) {
        if (p != me && p->playerTeamId != me->playerTeamId) consider(p->Owner());
    }
    if (const engine::Ref<EnemyManager> enemies = EnemyManager::intance) {
        for (const auto& enemy : enemies->AliveEnemyList) {
            if (Alive(enemy)) consider(enemy);
        }
    }
    if (const engine::Ref<CreatureManager> creatures = CreatureManager::intance) {
        for (const auto& creature : creatures->creaturePlayerList) {
            if (creature && !creature->isCaptured && Alive(creature->Owner())) consider(creature->Owner());
        }
    }
    return best;
}

/// The camera angles (yaw, pitch in degrees) at which the player's aim ray meets the target's chest.
std::optional<glm::vec2> AnglesTo(const engine::Ref<PlayerControllerParent>& me, const engine::Ref<engine::SceneObject>& target) {
    const glm::vec3 to = target->GetTransform().Position() + glm::vec3(0, 1.2f, 0) - (PositionOf(me) + glm::vec3(0, 1.5f, 0));
    const float length = glm::length(to);
    if (!(length > 1e-3f)) return std::nullopt;
    return glm::vec2(glm::degrees(std::atan2(to.x, to.z)), glm::degrees(-std::asin(to.y / length)));
}

/// Turns the player's view with the camera axes "Mouse X" and "Mouse Y", as a finger dragging
/// the look area does; how far one unit of an axis turns the view is learnt as it goes.
class CameraSteer {
public:
    /// One frame towards the angles; true once the view is within `within` degrees of them.
    bool Toward(const engine::Ref<kit::ThirdPersonInput>& input, glm::vec2 goal, float within) {
        engine::InputState& in = engine::Input::Current();
        in.RegisterVirtualAxis("Mouse X");
        in.RegisterVirtualAxis("Mouse Y");
        const glm::vec2 now(input->cameraYaw, input->cameraPitch);
        if (hasLast_) {
            Learn(gain_.x, Wrap(now.x - last_.x), axis_.x);
            Learn(gain_.y, -(now.y - last_.y), axis_.y);
        }
        const glm::vec2 error(Wrap(goal.x - now.x), goal.y - now.y);
        const bool on = std::abs(error.x) <= within && std::abs(error.y) <= within;
        // Most of the way each frame, never more than the whole way.
        axis_ = on ? glm::vec2(0.0f) : glm::vec2(0.7f * error.x / gain_.x, -0.7f * error.y / gain_.y);
        in.SetVirtualAxis("Mouse X", axis_.x);
        in.SetVirtualAxis("Mouse Y", axis_.y);
        last_ = now;
        hasLast_ = true;
        return on;
    }
    static void Release() {
        engine::InputState& in = engine::Input::Current();
        in.RegisterVirtualAxis("Mouse X");
        in.RegisterVirtualAxis("Mouse Y");
        in.SetVirtualAxis("Mouse X", 0.0f);
        in.SetVirtualAxis("Mouse Y", 0.0f);
    }

private:
    static float Wrap(float degrees) {
        float d = std::fmod(degrees + 180.0f, 360.0f);
        if (d < 0) d += 360.0f;
        return d - 180.0f;
    }
    static void Learn(float& gain, float turned, float axis) {
        if (std::abs(axis) < 0.05f) return;
        const float seen = turned / axis;
        if (std::isfinite(seen) && seen > 0.05f && seen < 100.0f) gain = 0.5f * gain + 0.5f * seen;
    }
    glm::vec2 gain_{3.0f, 3.0f};
    glm::vec2 axis_{0.0f};
    glm::vec2 last_{0.0f};
    bool hasLast_ = false;
};

/// One frame of turning the player's view to the nearest living opponent; true once it is on it.
/// `chosen`, when given, is told that opponent and whether the player's rounds would reach it.
bool SteerAtOpponent(CameraSteer& steer, float within, Opponent* chosen = nullptr) {
    const auto me = LocalPlayer();
    const Opponent target = me ? NearestOpponent(me) : Opponent{};
    if (chosen != nullptr) *chosen = target;
    const auto input = me ? me->Owner()->FindInChildren<kit::ThirdPersonInput>() : engine::Ref<kit::ThirdPersonInput>();
    const std::optional<glm::vec2> goal = target.object ? AnglesTo(me, target.object) : std::nullopt;
    if (!input || !goal) {
        CameraSteer::Release();
        return false;
    }
    return steer.Toward(input, *goal, within);
}

/// Holds a virtual button of the touch controls (registered on first use) until released.
void HoldButton(const std::string& name, bool down) {
    engine::InputState& in = engine::Input::Current();
    in.RegisterVirtualButton(name);
    in.SetVirtualButton(name, down);
}

void Move(float x, float y) {
    engine::InputState& in = engine::Input::Current();
    in.RegisterVirtualAxis("Horizontal");
    in.RegisterVirtualAxis("Vertical");
    in.SetVirtualAxis("Horizontal", x);
    in.SetVirtualAxis("Vertical", y);
}

/// One frame of walking towards `goal` along the navigation mesh, with the move axes as the
/// joystick gives them (relative to the view); false, standing still, when no path leads there.
bool StepToward(const engine::Ref<PlayerControllerParent>& me, const glm::vec3& goal) {
    const glm::vec3 at = PositionOf(me);
    const engine::NavMeshPath path = engine::NavMesh::CalculatePath(at, goal);
    if (path.corners.size() < 2) {
        Move(0, 0);
        return false;
    }
    glm::vec3 to = path.corners[1] - at;
    to.y = 0;
    if (glm::length(to) < 1e-3f) return true;
    to = glm::normalize(to);
    const auto input = me->Owner()->FindInChildren<kit::ThirdPersonInput>();
    const float yaw = glm::radians(input ? input->cameraYaw : 0.0f);
    const glm::vec3 forward{std::sin(yaw), 0, std::cos(yaw)};
    const glm::vec3 right{std::cos(yaw), 0, -std::sin(yaw)};
    Move(glm::dot(to, right), glm::dot(to, forward));
    return true;
}

/// A team match that is over leaves nothing to walk to, throw at or respawn for; a story level
/// that is over still has its walk to the pick-up.
bool MatchDecided() { return GameManager::isGameOver && GameManager::currentGameMode() != GameMode::StoryMode; }

std::optional<glm::vec3> PointArg(const base::Json& args) {
    const base::Json* p = base::json::Find(args, "point");
    if (p == nullptr || !p->is_array() || p->size() != 3) return std::nullopt;
    glm::vec3 v{0.0f};
    for (int i = 0; i < 3; ++i) {
        const auto d = base::json::AsDouble((*p)[static_cast<std::size_t>(i)]);
        if (!d || !std::isfinite(*d)) return std::nullopt;
        v[i] = static_cast<float>(*d);
    }
    return v;
}

/// The nearest point of the navigation mesh at least `margin` metres outside a survival map's
/// first zone stage, which holds every later stage: a player standing there is outside the zone
/// whatever centres the later stages drew. Nothing outside a zone, or no mesh out there.
std::optional<glm::vec3> OutsideTheZone(glm::vec3 from, float margin) {
    const auto survival = engine::RefCast<LevelManagerSurvival>(LevelManager::instance);
    if (!survival || survival->circleInfos.empty()) return std::nullopt;
    const CircleInfo& zone = survival->circleInfos.front();
    std::optional<glm::vec3> best;
    constexpr int kDirections = 32;
    for (int i = 0; i < kDirections; ++i) {
        const float turn = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(kDirections);
        const glm::vec3 probe = zone.circleCenter +
                                glm::vec3(std::cos(turn), 0.0f, std::sin(turn)) * (zone.circleRadius + margin);
        const auto hit = engine::NavMesh::SamplePosition(probe, margin);
        if (!hit) continue;
        const glm::vec2 out(hit->position.x - zone.circleCenter.x, hit->position.z - zone.circleCenter.z);
        if (glm::length(out) < zone.circleRadius + 0.5f * margin) continue;
        if (!best || glm::distance(from, hit->position) < glm::distance(from, *best)) best = hit->position;
    }
    return best;
}

/// "walkTo": {"point": [x, y, z]} or {"tag": "..."}, optional "within" (metres, 1.5): walks the
/// local player along the navigation mesh's path with the movement axes; ends when it dies or
/// the match is over (a target-kill end can come while the squad is still on its way), or with
/// "untilLog" once the game logs a line holding that text (a goal that stops the walk at its
/// edge, such as a trigger that takes the controls away). With "spread" (metres) each team takes
/// its own place on a ring of that radius around the goal (players who landed on one spot part to
/// face each other). {"outsideZone": margin} walks to the nearest place that far outside a survival
/// map's zone (the zone decides the match).
class WalkToStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const auto me = LocalPlayer();
        context.waitingFor = "the local player to reach its goal";
        if (!me) return false;
        if (me->isPlayerDeath() || MatchDecided()) {
            Move(0, 0);  // a player shot on the way, or a match already decided, has nowhere to walk
            return true;
        }
        if (const std::string until = base::json::GetText(step.args, "untilLog"); !until.empty()) {
            for (std::size_t i = 0; i < context.lines.size(); ++i) {
                if (context.lines[i].find(until) == std::string::npos) continue;
                context.linesTaken = i + 1;
                Move(0, 0);
                return true;
            }
        }
        std::optional<glm::vec3> goal = PointArg(step.args);
        if (const double margin = base::json::GetDouble(step.args, "outsideZone", 0.0); margin > 0.0 && std::isfinite(margin)) {
            if (!outside_) outside_ = OutsideTheZone(PositionOf(me), static_cast<float>(margin));
            if (!outside_) {
                context.failure = "walkTo found no place on the navigation mesh outside the survival zone";
                return false;
            }
            goal = outside_;
        }
        if (!goal) {
            const std::string tag = base::json::GetText(step.args, "tag");
            const auto tagged = tag.empty() ? engine::Ref<engine::SceneObject>() : engine::FindWithTag(tag);
            if (!tagged) {
                if (tag.empty()) context.failure = "walkTo needs a \"point\" [x, y, z] or a \"tag\"";
                return false;
            }
            goal = tagged->GetTransform().Position();
        }
        if (const double spread = base::json::GetDouble(step.args, "spread", 0.0); spread > 0.0 && std::isfinite(spread)) {
            const std::int64_t teams = std::max<std::int64_t>(2, GameManager::SurvivalModeNumberOfTeamInMatch);
            const double turn = 2.0 * 3.14159265358979 * static_cast<double>(((me->playerTeamId % teams) + teams) % teams) /
                                static_cast<double>(teams);
            goal->x += static_cast<float>(spread * std::cos(turn));
            goal->z += static_cast<float>(spread * std::sin(turn));
        }
        const float within = static_cast<float>(base::json::GetDouble(step.args, "within", 1.5));
        const glm::vec3 at = PositionOf(me);
        if (glm::distance(glm::vec2(at.x, at.z), glm::vec2(goal->x, goal->z)) <= within) {
            Move(0, 0);
            return true;
        }
        if (!StepToward(me, *goal)) context.failure = "no path over the navigation mesh to the goal";
        return false;
    }

private:
    std::optional<glm::vec3> outside_;  // chosen once, from where the walk began
};

/// "aimAtOpponent": {"within": degrees (2)}: turns to the nearest living opponent in sight, else
/// the nearest one (another team's player, or a story level's enemy or creature) with the camera
/// axes (waits for one).
class AimStep final : public autoplay::StepRunner {
public:
    ~AimStep() override { CameraSteer::Release(); }
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        context.waitingFor = "the view to rest on a living opponent";
        if (const auto me = LocalPlayer(); me && me->isPlayerDeath()) return true;  // nothing to aim with
        if (GameManager::isGameOver) return true;                                   // nobody left to aim at
        const bool on = SteerAtOpponent(steer_, static_cast<float>(base::json::GetDouble(step.args, "within", 2.0)));
        if (on) CameraSteer::Release();
        return on;
    }

private:
    CameraSteer steer_;
};

/// The kills of both teams of the team match, or in a story level the enemies and creatures
/// this client counted killed.
std::int64_t TeamKills() {
    if (const auto level = LevelManager::instanceDeathMatch()) return level->team0Score + level->team1Score;
    std::int64_t kills = 0;
    if (EnemyManager::intance) kills += EnemyManager::intance->enemyKilled;
    if (CreatureManager::intance) kills += CreatureManager::intance->creatureKilled;
    return kills;
}

/// "fire": {"seconds": n, "untilKills": k, "untilGameOver": bool, "seek": s}: holds the trigger for
/// that long while the opponent the view is kept on is in sight; with "untilKills" it lets go as
/// soon as the teams' kills (a story level's kills) reach k, with "untilGameOver" once the match is
/// over or the local player is dead. With "seek", a player who has killed nobody for s seconds
/// walks towards the nearest opponent until it is in sight and 8 m away (firing while in sight).
class FireStep final : public autoplay::StepRunner {
public:
    ~FireStep() override { Release(); }
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        context.waitingFor = "the firing time to pass";
        held_ = true;
        Opponent target;
        const bool onTarget = SteerAtOpponent(steer_, AimTolerance(), &target);
        ++frames_;
        const std::int64_t untilKills = base::json::GetInt64(step.args, "untilKills", 0);
        const std::int64_t kills = TeamKills();
        const auto me = LocalPlayer();
        const bool over = GameManager::isGameOver || (me && me->isPlayerDeath());
        const bool done = context.gameElapsed >= base::json::GetDouble(step.args, "seconds", 1.0) ||
                          (untilKills > 0 && kills >= untilKills) ||
                          (base::json::GetBool(step.args, "untilGameOver") && over);
        // Rounds fired at an opponent behind a wall are lost to the wall, and rounds fired while the
        // view still swings towards it (or back after a kick) miss: the trigger waits for an
        // opponent in sight under the cross-hair, and the clip lasts for the ones who can be hit.
        HoldButton("Shot", !done && target.object && target.inSight && onTarget);
        aimDistance_ = target.object && me ? glm::distance(target.object->GetTransform().Position(), PositionOf(me)) : 0.0f;
        // Seeking starts when no kill came for a while, whatever the reason (the opponent hidden,
        // or in sight but beyond the gun's reach), and stops near the opponent.
        CountRounds(me);
        if (kills != kills_) {
            kills_ = kills;
            lastKill_ = context.gameElapsed;
        }
        const double seek = base::json::GetDouble(step.args, "seek", 0.0);
        if (untilKills > 0 && me && context.gameElapsed - lastKill_ >= 10.0) {
            context.waitingFor += " (no kill for " + std::to_string(static_cast<int>(context.gameElapsed - lastKill_)) +
                                  " s; " + Where(me, target) + ")";
        }
        // A hidden opponent is walked to however near it is: only where it can be hit does the walk end.
        const bool far = me && target.object &&
                         (!target.inSight || glm::distance(target.object->GetTransform().Position(), PositionOf(me)) > 8.0f);
        const bool walk = !done && !over && far && seek > 0.0 && context.gameElapsed - lastKill_ >= seek &&
                          StepToward(me, target.object->GetTransform().Position());
        // An opponent pressed against the player stands between the eyes and the muzzle: the
        // view's aim point is behind the gun and the rounds go astray. The player backs off.
        const bool tooNear = !done && !over && me && target.object && !walk &&
                             glm::distance(target.object->GetTransform().Position(), PositionOf(me)) < 2.0f;
        if (tooNear) {
            Move(0, -1);
        } else if ((walking_ || backing_) && !walk) {
            Move(0, 0);
        }
        walking_ = walk;
        backing_ = tooNear;
        if (done && untilKills > 0 && kills < untilKills && me) {
            base::Log::Info("game.autoplay", "fire: the time ran out at " + std::to_string(kills) + " of " +
                                                 std::to_string(untilKills) + " kills, " + Where(me, target));
        }
        if (done) Release();
        return done;
    }

private:
    // Where the player and its opponent stand, for whoever reads why no kill comes.
    std::string Where(const engine::Ref<PlayerControllerParent>& me, const Opponent& target) const {
        std::string line = "the player at (" + PointText(PositionOf(me)) + ")";
        if (!target.object) return line + "; no living opponent";
        const glm::vec3 at = target.object->GetTransform().Position();
        line += "; the nearest opponent " + target.object->Name() + " at (" + PointText(at) + ") is " +
                (target.inSight ? "in sight" : "hidden") + ", " +
                (engine::NavMesh::CalculatePath(PositionOf(me), at).corners.size() < 2 ? "no path leads there" : "a path leads there");
        if (const auto health = target.object->FindInChildren<kit::HealthController>()) {
            line += ", health " + std::to_string(static_cast<int>(health->currentHealth));
        }
        if (const auto shooter = me->Owner()->FindInChildren<kit::ShooterManager>()) {
            if (const auto gun = shooter->CurrentWeapon()) {
                line += "; the gun has " + std::to_string(gun->loadedRounds) + " rounds loaded, " +
                        std::to_string(shooter->CountOfAmmo(gun->ammoId)) + " spare" + (shooter->IsReloading() ? ", reloading" : "");
            } else {
                line += "; no gun in hand";
            }
        }
        return line + "; " + std::to_string(roundsFired_) + " rounds fired in this step, in " + std::to_string(frames_) + " frames";
    }
    // Degrees off the opponent's chest at which a round still meets its body (about 0.3 m to
    // either side), taken at the last frame's distance; never under one degree.
    [[nodiscard]] float AimTolerance() const {
        return aimDistance_ > 0.3f ? std::max(1.0f, glm::degrees(std::atan(0.3f / aimDistance_))) : 1.0f;
    }
    void CountRounds(const engine::Ref<PlayerControllerParent>& me) {
        const auto shooter = me ? me->Owner()->FindInChildren<kit::ShooterManager>() : engine::Ref<kit::ShooterManager>();
        const auto gun = shooter ? shooter->CurrentWeapon() : engine::Ref<kit::ShooterWeapon>();
        const int loaded = gun ? gun->loadedRounds : -1;
        if (loaded >= 0 && lastLoaded_ > loaded) roundsFired_ += lastLoaded_ - loaded;
        lastLoaded_ = loaded;
    }
    void Release() {
        CameraSteer::Release();
        if (walking_ || backing_) Move(0, 0);
        walking_ = false;
        backing_ = false;
        if (!held_) return;
        HoldButton("Shot", false);
        held_ = false;
    }
    CameraSteer steer_;
    bool held_ = false;
    bool walking_ = false;
    bool backing_ = false;
    std::int64_t kills_ = -1;
    double lastKill_ = 0.0;
    int lastLoaded_ = -1;
    int roundsFired_ = 0;
    float aimDistance_ = 0.0f;
    int frames_ = 0;
};

/// "switchWeapon": {"slot": 0 | 1 | 2}: presses that quick slot's button and waits until its
/// weapon is in hand (at once when the match is over).
class SwitchWeaponStep final : public autoplay::StepRunner {
public:
    ~SwitchWeaponStep() override { Button(false); }
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const std::int64_t slot = base::json::GetInt64(step.args, "slot", -1);
        if (slot < 0 || slot > 2) {
            context.failure = "switchWeapon needs a \"slot\" 0, 1 or 2";
            return false;
        }
        context.waitingFor = "the weapon of quick slot " + std::to_string(slot) + " in hand";
        if (MatchDecided()) {
            Button(false);
            return true;
        }
        if (button_.empty()) button_ = "QuickSlot" + std::to_string(slot);
        const auto me = LocalPlayer();
        const auto inventory = me ? me->Get<MP_Inventory>() : engine::Ref<MP_Inventory>();
        const auto manager = me ? me->Get<kit::ShooterManager>() : engine::Ref<kit::ShooterManager>();
        if (!inventory || !manager) return false;
        const engine::Ref<kit::Item> item = inventory->getSloatItem(static_cast<int>(slot));
        if (!item) return false;  // the loadout is still arriving
        if (manager->rightWeapon && manager->rightWeapon->Owner()->Name() == item->name) {
            Button(false);
            return true;
        }
        // A press is one frame down and one up, again while the weapon does not come.
        Button(!down_);
        return false;
    }

private:
    void Button(bool down) {
        if (button_.empty()) return;
        HoldButton(button_, down);
        down_ = down;
    }
    std::string button_;
    bool down_ = false;
};

/// "throwGrenade": aims at the nearest living opponent, holds the throw aim, presses and
/// releases the throw button as the touch controls do, and ends once the local player's throw
/// has left its hand (or at once once it is dead or the match is over). Fails when the player
/// holds nothing to throw.
class ThrowStep final : public autoplay::StepRunner {
public:
    ~ThrowStep() override { Release(); }
    bool Update(const autoplay::Step&, autoplay::StepContext& context) override {
        const auto me = LocalPlayer();
        const auto thrower = me ? me->Owner()->FindInChildren<MP_vThrowManager>(true) : engine::Ref<MP_vThrowManager>();
        context.waitingFor = "the local player's throw to leave its hand";
        if ((me && me->isPlayerDeath()) || MatchDecided()) {
            Release();  // killed before it could throw, or nobody left to throw at
            return true;
        }
        if (!thrower) return false;
        (void)SteerAtOpponent(steer_, 2.0f);
        switch (phase_) {
            case Phase::Aim:
                if (thrower->totalExplosive() == 0) {
                    context.failure = "the local player holds nothing to throw";
                    return false;
                }
                thrown_ = std::make_shared<int>(0);
                listener_ = thrower->objectThrown.AddListener([count = thrown_](engine::Ref<engine::SceneObject>) { ++*count; });
                thrower_ = thrower;
                aim_ = thrower->aimInput.touchName;
                shot_ = thrower->throwInput.touchName;
                HoldButton(aim_, true);
                phase_ = Phase::Ready;
                return false;
            case Phase::Ready:
                if (!thrower->isAiming) return false;
                HoldButton(shot_, true);
                phase_ = Phase::Release;
                return false;
            case Phase::Release:
                if (!thrower->readyToThrow) return false;
                HoldButton(shot_, false);
                phase_ = Phase::Thrown;
                return false;
            case Phase::Thrown:
                if (*thrown_ == 0) return false;
                Release();
                return true;
        }
        return false;
    }

private:
    enum class Phase { Aim, Ready, Release, Thrown };
    void Release() {
        CameraSteer::Release();
        if (!aim_.empty()) HoldButton(aim_, false);
        if (!shot_.empty()) HoldButton(shot_, false);
        aim_.clear();
        shot_.clear();
        if (thrower_) (void)thrower_->objectThrown.RemoveListener(listener_);
        thrower_ = {};
    }
    CameraSteer steer_;
    Phase phase_ = Phase::Aim;
    std::string aim_;
    std::string shot_;
    std::shared_ptr<int> thrown_;
    engine::Ref<MP_vThrowManager> thrower_;
    engine::ListenerId listener_{};
};

/// "waitKills": {"atLeast": n}: waits until the teams' kills (a story level's kills) add up to at least n.
class KillsStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const std::int64_t wanted = base::json::GetInt64(step.args, "atLeast", 1);
        context.waitingFor = "the teams' kills to reach " + std::to_string(wanted);
        return TeamKills() >= wanted;
    }
};

/// "waitRespawn": waits until a player has been killed and every player of the match is back
/// alive, none of them still respawning; a match that is over has no respawns to wait for.
class RespawnStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step&, autoplay::StepContext& context) override {
        const auto level = LevelManager::instanceDeathMatch();
        context.waitingFor = "a killed player to respawn";
        if (MatchDecided()) return true;
        if (!level || level->team0Score + level->team1Score < 1) return false;
        return std::none_of(level->playerControllers.begin(), level->playerControllers.end(),
                            [](const auto& p) { return p && (p->isPlayerDeath() || p->isRespawning); });
    }
};

/// "waitLanded": waits until the local player, once aboard the survival plane or under its
/// parachute, stands on the ground (or is dead).
class LandedStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step&, autoplay::StepContext& context) override {
        context.waitingFor = "the local player to land from the plane";
        const auto me = RefCast<MyPlayerController>(LocalPlayer());
        if (!me) {
            context.waitingFor += LocalPlayer() ? " (not a human player)" : " (no local player yet)";
            return false;
        }
        if (me->isPlayerDeath()) return true;
        const auto chute = me->Owner()->FindInChildren<kit::ParachuteController>(true);
        const bool up = me->isTravelInPlane || (chute && chute->usingParachute);
        const glm::vec3 at = PositionOf(me);
        context.waitingFor = "the local player to land from the plane" + std::string(me->isTravelInPlane ? " (aboard" : chute && chute->usingParachute ? " (under its parachute" : " (on foot") +
                              " at " + PointText(at) + ")";
        airborne_ = airborne_ || up;
        return airborne_ && !up;
    }

private:
    bool airborne_ = false;
};

/// "pickUpNearby": taps the first row of the nearby-items list (waits for one) and ends once
/// that row has gone.
class PickUpStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step&, autoplay::StepContext& context) override {
        context.waitingFor = "a row of the nearby-items list to tap";
        if (row_) {
            context.waitingFor = "the tapped row to go";
            return !row_ || !row_->Owner()->IsActiveInHierarchy();
        }
        const auto list = engine::FindObjectOfType<NearByItemList>();
        if (!list || list->itemList.empty() || !list->itemList.front()) return false;
        const engine::Ref<NearByItem> row = list->itemList.front();
        const auto rect = row->Owner()->Get<ui::Rect>();
        if (!rect || !row->Owner()->IsActiveInHierarchy()) return false;
        (void)ui::Pointer::Click(rect->WorldBox().Center());
        row_ = row;
        return false;
    }

private:
    engine::Ref<NearByItem> row_;
};

/// "pressBlock": {"id": n}: turns the player's view to the puzzle block with that id, then taps
/// the block where the main camera shows it (a touch down, up the next frame), as a finger does.
/// When something (the player's own body, seen over its shoulder) hides the block, it turns the
/// view a little to either side, as a player would; it fails when no such view shows the block.
/// Ends once the tap is over.
class PressBlockStep final : public autoplay::StepRunner {
public:
    ~PressBlockStep() override {
        CameraSteer::Release();
        if (down_) engine::Input::Current().TouchUp(kFinger);
    }
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        if (down_) {
            engine::Input::Current().TouchUp(kFinger);
            down_ = false;
            return true;
        }
        const std::int64_t id = base::json::GetInt64(step.args, "id", -1);
        const std::string name = "puzzle block " + std::to_string(id);
        context.waitingFor = name + " in view";
        engine::Ref<BlockController> block;
        for (const auto& b : engine::FindObjectsOfType<BlockController>()) {
            if (b->BlockID == id) block = b;
        }
        const auto me = LocalPlayer();
        const auto input = me ? me->Owner()->FindInChildren<kit::ThirdPersonInput>() : engine::Ref<kit::ThirdPersonInput>();
        const engine::Ref<engine::Camera> camera = engine::Camera::Main();
        const engine::Ref<engine::Collider> collider = block ? block->Get<engine::Collider>() : nullptr;
        if (!input || !camera || !collider) return false;
        const glm::vec3 centre = collider->WorldBounds().center;
        const glm::vec3 to = centre - (PositionOf(me) + glm::vec3(0, 1.5f, 0));
        const float length = glm::length(to);
        if (!(length > 1e-3f)) return false;
        const glm::vec2 offset = kViews[view_];
        const glm::vec2 goal(glm::degrees(std::atan2(to.x, to.z)) + offset.x, glm::degrees(-std::asin(to.y / length)) + offset.y);
        if (!steer_.Toward(input, goal, 3.0f)) return false;
        CameraSteer::Release();
        const glm::vec3 screen = camera->WorldToScreenPoint(centre);
        const engine::Ray ray = camera->ScreenPointToRay({screen.x, screen.y});
        const std::optional<engine::RaycastHit> hit = engine::Physics::Raycast(ray.origin, ray.direction);
        if (screen.z <= 0.0f || !hit || !hit->collider || hit->collider->Owner() != block->Owner()) {
            if (++view_ < kViews.size()) return false;
            context.failure = name + " is hidden from the camera" +
                              (hit && hit->collider ? " by " + std::string(hit->collider->Owner()->Name()) : std::string());
            return false;
        }
        engine::Input::Current().TouchDown(kFinger, {screen.x, screen.y});
        down_ = true;
        return false;
    }

private:
    static constexpr int kFinger = 7;
    // Straight at the block first, then turned (yaw, pitch in degrees) to either side.
    static constexpr std::array<glm::vec2, 7> kViews{{{0, 0}, {12, 0}, {-12, 0}, {0, 10}, {24, 0}, {-24, 0}, {12, 10}}};
    CameraSteer steer_;
    std::size_t view_ = 0;
    bool down_ = false;
};

/// "playEmote": {"emote": "Wave"}: plays the emote on the local player for every client, as the
/// emote button does, and ends once the local character has entered it.
class EmoteStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const std::string emote = base::json::GetText(step.args, "emote");
        context.waitingFor = "the local player to play the emote \"" + emote + "\"";
        if (emote.empty()) {
            context.failure = "playEmote needs an \"emote\" naming an emote state";
            return false;
        }
        const auto me = LocalPlayer();
        const auto emotes = me ? me->Owner()->FindInChildren<PlayerEmoteManager>() : engine::Ref<PlayerEmoteManager>();
        if (!emotes) return false;
        if (!started_) {
            started_ = std::make_shared<bool>(false);
            emotes->onEmoteAnimStart.AddListener([seen = started_] { *seen = true; });
            emotes->PlayEmoteAnimationRoom(emote);
        }
        return *started_;
    }

private:
    std::shared_ptr<bool> started_;
};

/// "waitMatchEvent": {"event": "setup" | "start" | "gameOver"}.
class MatchEventStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const std::string event = base::json::GetText(step.args, "event");
        context.waitingFor = "the match event \"" + event + "\"";
        const auto level = LevelManager::instance;
        if (event == "setup") return level && level->isGameLevelSetupCompleted;
        if (event == "start") return level && level->isGameStarted && level->isGameTimerRunning;
        if (event == "gameOver") return GameManager::isGameOver;
        context.failure = "unknown match event \"" + event + "\" (setup, start, gameOver)";
        return false;
    }
};

/// "expectScore": {"team0": n, "team1": m} (either may be left out), or {"reached": true} for a
/// team at the target kills.
class ScoreStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const auto level = LevelManager::instanceDeathMatch();
        if (!level) {
            context.failure = "no team match is running";
            return false;
        }
        const std::string score = std::to_string(level->team0Score) + ":" + std::to_string(level->team1Score);
        bool ok = true;
        if (base::json::Has(step.args, "team0")) ok = ok && level->team0Score == base::json::GetInt64(step.args, "team0");
        if (base::json::Has(step.args, "team1")) ok = ok && level->team1Score == base::json::GetInt64(step.args, "team1");
        if (base::json::GetBool(step.args, "reached")) {
            ok = ok && std::max(level->team0Score, level->team1Score) >= GameManager::DeathMatchTargetKill;
        }
        if (!ok) context.failure = "the score is " + score;
        return ok;
    }
};

/// "dropConnection": {"seconds": n (3), "who": "notMaster" | "any"}: cuts this client's server
/// socket mid-match and brings it back after n real seconds, then waits until the client is
/// back in its match (rejoined, the room joined, the match running). With "notMaster" the
/// room's master client keeps its connection and the step ends at once there.
class DropConnectionStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
        if (!session || !session->socketIo) {
            context.waitingFor = "the server socket";
            return false;
        }
        if (!droppedAt_) {
            context.waitingFor = "the match room";
            const std::string who = base::json::GetText(step.args, "who", "any");
            if (who != "any" && who != "notMaster") {
                context.failure = "dropConnection's \"who\" is \"any\" or \"notMaster\", not \"" + who + "\"";
                return false;
            }
            const net::room::RoomClient* room = netplay::Network::Room();
            if (room == nullptr || !room->InRoom()) return false;
            if (who == "notMaster" && room->IsMasterClient()) return true;
            base::Log::Info("autoplay", "dropConnection: the server socket is cut");
            session->socketIo->Close();
            droppedAt_ = context.realElapsed;
        }
        const double offline = base::json::GetDouble(step.args, "seconds", 3.0);
        if (!reconnected_) {
            context.waitingFor = "the time offline to pass";
            if (context.realElapsed - *droppedAt_ < offline) return false;
            base::Log::Info("autoplay", "dropConnection: the server socket connects again");
            session->socketIo->Connect();
            reconnected_ = true;
        }
        context.waitingFor = "the client to rejoin its match";
        sawRejoin_ = sawRejoin_ || PartyManager::isRejoingGame;
        const net::room::RoomClient* room = netplay::Network::Room();
        return sawRejoin_ && !PartyManager::isRejoingGame && room != nullptr && room->InRoom() && LevelManager::instance &&
               LevelManager::instance->isGameStarted && LevelManager::instance->localPlayerController;
    }

private:
    std::optional<double> droppedAt_;
    bool reconnected_ = false;
    bool sawRejoin_ = false;
};

}  // namespace

/// "requestMatch": {"mode": "DeathMatch" | "MineralHuntMode" | ...}: what the hub's play button
/// does: the party takes the mode, then asks the server for a match. Ends once asked.
/// "chooseMode": {"mode"}: what the hub's mode screens store before the party's start button:
/// the party takes the mode. Ends once the server answered.
class RequestMatchStep final : public autoplay::StepRunner {
public:
    explicit RequestMatchStep(bool request) : request_(request) {}
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        context.waitingFor = request_ ? "the party manager to ask for a match" : "the server to store the party's mode";
        const std::string name = base::json::GetText(step.args, "mode");
        const std::optional<GameMode> mode = EnumFromText<GameMode>(name);
        if (!mode) {
            context.failure = "requestMatch and chooseMode need a \"mode\" naming a game mode, not \"" + name + "\"";
            return false;
        }
        const engine::Ref<PartyManager> party = PartyManager::instance;
        if (!party) return false;
        if (!asked_) {
            asked_ = true;
            GameManager::currentGameMode(*mode);
            const engine::Ref<PartyManager> self = party;
            const bool request = request_;
            const std::shared_ptr<bool> stored = stored_;
            party->EmitUpdatePartyData([self, request, stored] {
                *stored = true;
                if (self && request) self->EmitRequestGame();
            });
        }
        return request_ ? GameManager::currentMatchMatchingStatus != MatchMatchingStatus::None : *stored_;
    }

private:
    bool request_;
    bool asked_ = false;
    std::shared_ptr<bool> stored_ = std::make_shared<bool>(false);
};

void RegisterMatchSteps() {
    autoplay::Player::RegisterStep("requestMatch", [](const autoplay::Step&) { return std::make_unique<RequestMatchStep>(true); });
    autoplay::Player::RegisterStep("chooseMode", [](const autoplay::Step&) { return std::make_unique<RequestMatchStep>(false); });
    autoplay::Player::RegisterStep("walkTo", [](const autoplay::Step&) { return std::make_unique<WalkToStep>(); });
    autoplay::Player::RegisterStep("aimAtOpponent", [](const autoplay::Step&) { return std::make_unique<AimStep>(); });
    autoplay::Player::RegisterStep("fire", [](const autoplay::Step&) { return std::make_unique<FireStep>(); });
    autoplay::Player::RegisterStep("switchWeapon", [](const autoplay::Step&) { return std::make_unique<SwitchWeaponStep>(); });
    autoplay::Player::RegisterStep("waitKills", [](const autoplay::Step&) { return std::make_unique<KillsStep>(); });
    autoplay::Player::RegisterStep("waitRespawn", [](const autoplay::Step&) { return std::make_unique<RespawnStep>(); });
    autoplay::Player::RegisterStep("throwGrenade", [](const autoplay::Step&) { return std::make_unique<ThrowStep>(); });
    autoplay::Player::RegisterStep("waitLanded", [](const autoplay::Step&) { return std::make_unique<LandedStep>(); });
    autoplay::Player::RegisterStep("pickUpNearby", [](const autoplay::Step&) { return std::make_unique<PickUpStep>(); });
    autoplay::Player::RegisterStep("pressBlock", [](const autoplay::Step&) { return std::make_unique<PressBlockStep>(); });
    autoplay::Player::RegisterStep("playEmote", [](const autoplay::Step&) { return std::make_unique<EmoteStep>(); });
    autoplay::Player::RegisterStep("waitMatchEvent", [](const autoplay::Step&) { return std::make_unique<MatchEventStep>(); });
    autoplay::Player::RegisterStep("expectScore", [](const autoplay::Step&) { return std::make_unique<ScoreStep>(); });
    autoplay::Player::RegisterStep("dropConnection", [](const autoplay::Step&) { return std::make_unique<DropConnectionStep>(); });
}

}  // namespace game
