#include <game/match/GameScene/AI/MP_vAIShooterManager.h>

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <string>

namespace game {
namespace {

constexpr const char* kContext = "match.ai";

}  // namespace

void MP_vAIShooterManager::Serialize(engine::Archive& a) { kit::AIShooterManager::Serialize(a); }

void MP_vAIShooterManager::RegisterRemoteMethods() {}

engine::Ref<netplay::NetView> MP_vAIShooterManager::View() const { return netplay::Network::ViewOf(*this); }

void MP_vAIShooterManager::Shoot(glm::vec3 aimPosition) {
    lastAimPos = aimPosition;
    kit::AIShooterManager::Shoot(aimPosition);
}

void MP_vAIShooterManager::ReloadWeapon() {
    const engine::Ref<kit::ShooterWeapon> weapon = CurrentWeapon();
    const engine::Ref<netplay::NetView> view = View();
    const engine::Ref<engine::Animator> animator = FindInChildren<engine::Animator>(true);
    if (weapon && weapon->IsActiveAndEnabled() && !weapon->ClipFull() && weapon->usesReload && !IsReloading() && view &&
        view->OwnedHere() && animator) {
        if (animator->Runtime().HasParameter("ReloadID")) animator->SetInt("ReloadID", reloadId);
        if (animator->Runtime().HasParameter("Reload")) animator->SetTrigger("Reload");
        if (!view->Rpc("AI_SetTrigger", net::room::Target::Others, std::string("Reload"))) {
            base::Log::Error(kContext, "the reload of " + std::string(Name()) + " could not be announced");
        }
    }
    kit::AIShooterManager::ReloadWeapon();
}

void MP_vAIShooterManager::OnDestroyed() { kit::AIShooterManager::OnDestroyed(); }

}  // namespace game
