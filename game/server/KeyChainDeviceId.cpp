/*
 * Asks the engine at each call and keeps no copy.
 */
#include <game/server/KeyChainDeviceId.h>

#include <engine/platform/Device.h>

namespace game {

std::string KeyChainDeviceId::GetDeviceId() { return engine::Device::UniqueId(); }

}  // namespace game
