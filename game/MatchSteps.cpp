// The step kinds a scripted player uses inside a match: walking over the navigation mesh,
// aiming at and firing on the nearest opponent, waiting for the match's events and scores, and
// losing the server connection mid-match.
#include <game/MatchSteps.h>

#include <game/core/EnumNames.h>
#include <game/core/GameManager.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/server/GeneralFunction.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <autoplay/Player.h>
#include <character/CharacterController.h>
#include <character/ThirdPersonInput.h>
#include <engine/core/SceneObject.h>
#include <engine/navigation/NavMesh.h>
#include <engine/platform/InputSystem.h>
#include <net/room/RoomClient.h>
#include <netplay/Network.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace game {

namespace {

engine::Ref<PlayerControllerParent> LocalPlayer() {
    return LevelManager::instance ? LevelManager::instance->localPlayerController : engine::Ref<PlayerControllerParent>();
}

glm::vec3 PositionOf(const engine::Ref<PlayerControllerParent>& p) { return p->Owner()->GetTransform().Position(); }

/// The nearest living player of another team than the local player's.
engine::Ref<PlayerControllerParent> NearestOpponent(const engine::Ref<PlayerControllerParent>& me) {
    engine::Ref<PlayerControllerParent> best;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& p : LevelManager::instance->GetAlivePlayers()) {
        if (p == me || p->playerTeamId == me->playerTeamId) continue;
        const float d = glm::distance(PositionOf(p), PositionOf(me));
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    return best;
}

/// Turns the player's view to the target's chest.
void AimAt(const engine::Ref<PlayerControllerParent>& me, const engine::Ref<PlayerControllerParent>& target) {
    const engine::Ref<kit::ThirdPersonInput> input = me->Owner()->FindInChildren<kit::ThirdPersonInput>();
    if (!input) return;
    const glm::vec3 to = PositionOf(target) + glm::vec3(0, 1.2f, 0) - (PositionOf(me) + glm::vec3(0, 1.5f, 0));
    const float length = glm::length(to);
    if (length < 1e-3f) return;
    input->cameraYaw = glm::degrees(std::atan2(to.x, to.z));
    input->cameraPitch = glm::degrees(-std::asin(to.y / length));
    if (input->controller) input->controller->cameraYaw = input->cameraYaw;
}

void Move(float x, float y) {
    engine::InputState& in = engine::Input::Current();
    in.RegisterVirtualAxis("Horizontal");
    in.RegisterVirtualAxis("Vertical");
    in.SetVirtualAxis("Horizontal", x);
    in.SetVirtualAxis("Vertical", y);
}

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

/// "walkTo": {"point": [x, y, z]} or {"tag": "..."}, optional "within" (metres, 1.5): walks the
/// local player along the navigation mesh's path with the movement axes.
class WalkToStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        const auto me = LocalPlayer();
        context.waitingFor = "the local player to reach its goal";
        if (!me) return false;
        std::optional<glm::vec3> goal = PointArg(step.args);
        if (!goal) {
            const std::string tag = base::json::GetText(step.args, "tag");
            const auto tagged = tag.empty() ? engine::Ref<engine::SceneObject>() : engine::FindWithTag(tag);
            if (!tagged) {
                if (tag.empty()) context.failure = "walkTo needs a \"point\" [x, y, z] or a \"tag\"";
                return false;
            }
            goal = tagged->GetTransform().Position();
        }
        const float within = static_cast<float>(base::json::GetDouble(step.args, "within", 1.5));
        const glm::vec3 at = PositionOf(me);
        if (glm::distance(glm::vec2(at.x, at.z), glm::vec2(goal->x, goal->z)) <= within) {
            Move(0, 0);
            return true;
        }
        const engine::NavMeshPath path = engine::NavMesh::CalculatePath(at, *goal);
        if (path.corners.size() < 2) {
            context.failure = "no path over the navigation mesh to the goal";
            Move(0, 0);
            return false;
        }
        glm::vec3 to = path.corners[1] - at;
        to.y = 0;
        if (glm::length(to) < 1e-3f) return false;
        to = glm::normalize(to);
        const auto input = me->Owner()->FindInChildren<kit::ThirdPersonInput>();
        const float yaw = glm::radians(input ? input->cameraYaw : 0.0f);
        const glm::vec3 forward{std::sin(yaw), 0, std::cos(yaw)};
        const glm::vec3 right{std::cos(yaw), 0, -std::sin(yaw)};
        Move(glm::dot(to, right), glm::dot(to, forward));
        return false;
    }
};

/// "aimAtOpponent": turns to the nearest living opponent (waits for one).
class AimStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step&, autoplay::StepContext& context) override {
        context.waitingFor = "a living opponent to aim at";
        const auto me = LocalPlayer();
        const auto target = me ? NearestOpponent(me) : engine::Ref<PlayerControllerParent>();
        if (!target) return false;
        AimAt(me, target);
        return true;
    }
};

/// "fire": {"seconds": n}: holds the trigger for that long, aimed at the nearest opponent.
class FireStep final : public autoplay::StepRunner {
public:
    ~FireStep() override { Release(); }
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        context.waitingFor = "the firing time to pass";
        engine::InputState& in = engine::Input::Current();
        in.RegisterVirtualButton("Shot");
        held_ = true;
        const auto me = LocalPlayer();
        if (me) {
            if (const auto target = NearestOpponent(me)) AimAt(me, target);
        }
        const bool done = context.gameElapsed >= base::json::GetDouble(step.args, "seconds", 1.0);
        in.SetVirtualButton("Shot", !done);
        if (done) Release();
        return done;
    }

private:
    void Release() {
        if (!held_) return;
        engine::Input::Current().SetVirtualButton("Shot", false);
        held_ = false;
    }
    bool held_ = false;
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
class RequestMatchStep final : public autoplay::StepRunner {
public:
    bool Update(const autoplay::Step& step, autoplay::StepContext& context) override {
        context.waitingFor = "the party manager to ask for a match";
        const std::string name = base::json::GetText(step.args, "mode");
        const std::optional<GameMode> mode = EnumFromText<GameMode>(name);
        if (!mode) {
            context.failure = "requestMatch needs a \"mode\" naming a game mode, not \"" + name + "\"";
            return false;
        }
        const engine::Ref<PartyManager> party = PartyManager::instance;
        if (!party) return false;
        if (!asked_) {
            asked_ = true;
            GameManager::currentGameMode(*mode);
            const engine::Ref<PartyManager> self = party;
            party->EmitUpdatePartyData([self] {
                if (self) self->EmitRequestGame();
            });
        }
        return GameManager::currentMatchMatchingStatus != MatchMatchingStatus::None;
    }

private:
    bool asked_ = false;
};

void RegisterMatchSteps() {
    autoplay::Player::RegisterStep("requestMatch", [](const autoplay::Step&) { return std::make_unique<RequestMatchStep>(); });
    autoplay::Player::RegisterStep("walkTo", [](const autoplay::Step&) { return std::make_unique<WalkToStep>(); });
    autoplay::Player::RegisterStep("aimAtOpponent", [](const autoplay::Step&) { return std::make_unique<AimStep>(); });
    autoplay::Player::RegisterStep("fire", [](const autoplay::Step&) { return std::make_unique<FireStep>(); });
    autoplay::Player::RegisterStep("waitMatchEvent", [](const autoplay::Step&) { return std::make_unique<MatchEventStep>(); });
    autoplay::Player::RegisterStep("expectScore", [](const autoplay::Step&) { return std::make_unique<ScoreStep>(); });
    autoplay::Player::RegisterStep("dropConnection", [](const autoplay::Step&) { return std::make_unique<DropConnectionStep>(); });
}

}  // namespace game
