// The weapon and arrow receivers of `SyncPlayer`.
#include <game/multiplayer/Player/SyncPlayer.h>

#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Objects/Shooter/ArrowView.h>
#include <game/multiplayer/Objects/Shooter/MP_ShooterWeapon.h>
#include <game/multiplayer/Objects/SyncItemCollection.h>

#include <character/GenericAction.h>

#include <base/Json.h>
#include <base/Log.h>
#include <engine/core/SceneObject.h>

#include <cmath>
#include <optional>
#include <vector>

namespace game {

namespace {

constexpr const char* kContext = "SyncPlayer";

/// A finite vector or rotation from the engine's JSON ({"x", "y", "z"[, "w"]}); every key is required.
std::optional<glm::vec4> JsonAxes(const std::string& text, bool withW) {
    // Text that does not parse, or that parses to something other than an object, ends here, so
    // the key lookups below run only on an object.
    const std::optional<base::Json> j = base::json::TryParse(text);
    if (!j || !j->is_object()) return std::nullopt;
    glm::vec4 v{0.0f};
    const char* keys[] = {"x", "y", "z", "w"};
    // With three axes the w of the result stays 0 from the initialiser. {"x":1,"y":2,"z":3} gives
    // (1, 2, 3, 0), while {"x":1,"y":2} gives no value at all.
    for (int i = 0; i < (withW ? 4 : 3); ++i) {
        const auto it = j->find(keys[i]);
        if (it == j->end() || !it->is_number()) return std::nullopt;
        v[i] = it->get<float>();
        // Checked after the narrowing to float: a JSON number such as 1e39 is valid text but lies
        // beyond the float range.
        if (!std::isfinite(v[i])) return std::nullopt;
    }
    return v;
}

}  // namespace

// The common gate of the weapon receivers below. An empty result stands for a call that FromOwner
// turns down, a path that leads to no object, or an object without the weapon component, so each
// receiver needs just one test.
engine::Ref<MP_ShooterWeapon> SyncPlayer::WeaponAt(const net::room::IntArray& path, const netplay::CallInfo& info) const {
    if (!FromOwner(info)) return {};
    // The path is walked from Root(), while SetArrowPositionRotation walks its path from Owner().
    // A path holds only for the object it was built from, so the two starting points must not be
    // swapped.
    const engine::Ref<engine::SceneObject> target =
        StaticMethods::FindTargetChild(std::vector<int>(path.begin(), path.end()), Root());
    return target ? target->Get<MP_ShooterWeapon>() : engine::Ref<MP_ShooterWeapon>();
}

void SyncPlayer::ShooterWeaponShotWithPosition(const net::room::IntArray& path, glm::vec3 aimPosition,
                                               const netplay::CallInfo& info) {
    const engine::Ref<MP_ShooterWeapon> w = WeaponAt(path, info);
    if (!w) return;
    // One NaN or infinite component drops the whole shot before the weapon is told of it.
    if (!std::isfinite(aimPosition.x) || !std::isfinite(aimPosition.y) || !std::isfinite(aimPosition.z)) {
        base::Log::Error(kContext, "ShooterWeaponShotWithPosition with an aim that is not finite was ignored");
        return;
    }
    w->RecieveNetworkShot(aimPosition, engine::Ref<engine::SceneObject>());
}

// A shot sent without an aim goes to the overload that takes no arguments, so there is no value to
// check here.
void SyncPlayer::ShooterWeaponShot(const net::room::IntArray& path, const netplay::CallInfo& info) {
    if (const auto w = WeaponAt(path, info)) w->RecieveNetworkShot();
}

void SyncPlayer::ShooterWeaponEmptyClip(const net::room::IntArray& path, const netplay::CallInfo& info) {
    if (const auto w = WeaponAt(path, info)) w->RecieveNetworkEmptyClip();
}

void SyncPlayer::ShooterWeaponOnFinishReload(const net::room::IntArray& path, const netplay::CallInfo& info) {
    if (const auto w = WeaponAt(path, info)) w->RecieveNetworkOnFinishReload();
}

void SyncPlayer::ShooterWeaponOnFullPower(const net::room::IntArray& path, const netplay::CallInfo& info) {
    if (const auto w = WeaponAt(path, info)) w->RecieveNetworkOnFullPower();
}

void SyncPlayer::ShooterWeaponOnFinishAmmo(const net::room::IntArray& path, const netplay::CallInfo& info) {
    if (const auto w = WeaponAt(path, info)) w->RecieveNetworkOnFinishAmmo();
}

void SyncPlayer::ShooterWeaponReload(const net::room::IntArray& path, const netplay::CallInfo& info) {
    if (const auto w = WeaponAt(path, info)) w->RecieveNetworkReload();
}

void SyncPlayer::ShooterWeaponOnEnableAim(const net::room::IntArray& path, const netplay::CallInfo& info) {
    if (const auto w = WeaponAt(path, info)) w->RecieveNetworkOnEnableAim();
}

void SyncPlayer::ShooterWeaponOnDisableAim(const net::room::IntArray& path, const netplay::CallInfo& info) {
    if (const auto w = WeaponAt(path, info)) w->RecieveNetworkOnDisableAim();
}

void SyncPlayer::ShooterWeaponOnChangerPowerCharger(const net::room::IntArray& path, float amount,
                                                    const netplay::CallInfo& info) {
    const engine::Ref<MP_ShooterWeapon> w = WeaponAt(path, info);
    if (!w) return;
    // Tested after the lookup, so the error is logged only for calls that passed the owner check
    // and named an existing weapon.
    if (!std::isfinite(amount)) {
        base::Log::Error(kContext, "ShooterWeaponOnChangerPowerCharger with an amount that is not a number was ignored");
        return;
    }
    w->RecieveNetworkOnChangerPowerCharger(amount);
}

void SyncPlayer::DestroyArrow(std::int32_t arrowId, const netplay::CallInfo& info) {
    // No weapon path is involved, so WeaponAt does not run and the owner check has to be made
    // here.
    if (!FromOwner(info)) return;
    const engine::Ref<ArrowView> arrow = ArrowView::Find(arrowId);
    // An id that matches no arrow is dropped without a log entry.
    if (!arrow) return;
    // The networked collection names what stands for the pick-up; a bare kit collection is
    // the pick-up itself.
    engine::Ref<engine::SceneObject> pickUp;
    if (const engine::Ref<SyncItemCollection> sync = arrow->Owner()->FindInChildren<SyncItemCollection>(true)) {
        // The holder is preferred; the object that carries the collection is used only when no
        // holder is set.
        pickUp = sync->GetHolder() ? sync->GetHolder() : sync->Owner();
    } else if (const engine::Ref<kit::ItemCollection> bare = arrow->Owner()->FindInChildren<kit::ItemCollection>(true)) {
        pickUp = bare->Owner();
    }
    // Only the pick-up is destroyed; an arrow with neither kind of collection is left as it is.
    // The pending test keeps a repeated call from asking for the same destruction twice.
    if (pickUp && !pickUp->IsPendingDestroy()) engine::Destroy(pickUp);
}

void SyncPlayer::SetArrowPositionRotation(std::int32_t arrowId, const net::room::IntArray& path, std::string position,
                                          std::string rotation, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    const std::optional<glm::vec4> p = JsonAxes(position, false);
    const std::optional<glm::vec4> r = JsonAxes(rotation, true);
    // A rotation of near-zero length has no direction, and normalising it would divide by about
    // zero. (0, 0, 0, 0) is refused, while (0, 0, 0, 2) passes and becomes (0, 0, 0, 1) below.
    if (!p || !r || glm::length(*r) < 1e-6f) {
        base::Log::Error(kContext, "SetArrowPositionRotation with a pose that is not the JSON of a finite value was ignored");
        return;
    }
    const engine::Ref<ArrowView> arrow = ArrowView::Find(arrowId);
    if (!arrow) return;
    const engine::Ref<engine::SceneObject> holder =
        StaticMethods::FindTargetChild(std::vector<int>(path.begin(), path.end()), Owner());
    // The glm::quat constructor takes w first, whereas the parsed vector holds it last. The
    // identity {0, 0, 0, 1} must therefore be passed as (1, 0, 0, 0).
    arrow->StickTo(holder, glm::vec3(*p), glm::normalize(glm::quat((*r).w, (*r).x, (*r).y, (*r).z)));
}

}  // namespace game
