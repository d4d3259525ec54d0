#include <game/GameTypes.h>

#include <game/core/QXLogFileManager.h>
#include <game/server/Demo.h>
#include <game/server/DevTestObject.h>

#include <engine/ComponentRegistry.h>

#include <mutex>

namespace game {

void RegisterGameTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        using engine::ComponentRegistry;
        ComponentRegistry::Register<QXLogFileManager>("QXLogFileManager");
        ComponentRegistry::Register<DevTestObject>("DevTestObject");
        ComponentRegistry::Register<Demo>("Demo");
    });
}

}  // namespace game
