#include <game/economy/Store/StoreManager.h>

namespace game {

void StoreManager::OnCreate() {
    if (!intance) intance = engine::Ref<StoreManager>(this);
}

void StoreManager::OnDestroyed() {
    if (intance.Get() == this) intance = {};
}

void StoreManager::Setup() {}

}  // namespace game
