#pragma once

#include "RoomWorld.h"

#include <game/multiplayer/Player/SyncPlayer.h>

#include <engine/content/Builtin.h>
#include <engine/physics/Collider.h>
#include <netplay/NetView.h>
#include <netplay/TemplatePool.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace game::test {

/// The kit's humanoid character's template.
inline constexpr const char* kKitCharacter = "Templates/Character/HumanoidCharacter";

/// Makes one path as a kit character (`source`, by default the humanoid) with what `dress` adds
/// to it (called on the fresh object before the pool hands it out); every other path from the
/// built-in templates.
class KitCharacterPool final : public netplay::TemplatePool {
public:
    using Dress = std::function<void(const engine::Ref<engine::SceneObject>&)>;

    KitCharacterPool(std::string path, Dress dress, std::string source = kKitCharacter)
        : path_(std::move(path)), source_(std::move(source)), dress_(std::move(dress)) {}

    engine::Ref<engine::SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        if (path != path_) return inner_.Instantiate(path, position, rotation);
        engine::Ref<engine::SceneObject> o = inner_.Instantiate(source_, position, rotation);
        if (o && dress_) dress_(o);
        return o;
    }
    void Destroy(const engine::Ref<engine::SceneObject>& object) override { inner_.Destroy(object); }

private:
    std::string path_;
    std::string source_;
    Dress dress_;
    netplay::BuiltinTemplatePool inner_;
};

/// Gives `o` a view that observes a fresh `SyncPlayer`, as the networked player has; the view.
inline engine::Ref<netplay::NetView> AddSyncedView(const engine::Ref<engine::SceneObject>& o) {
    const engine::Ref<netplay::NetView> view = o->AddComponent<netplay::NetView>();
    view->observed = {o->AddComponent<SyncPlayer>()};
    return view;
}

/// A pool whose `path` is the kit's character with a view observing its `SyncPlayer`, and then
/// what `extras` adds (nothing when empty).
inline std::shared_ptr<KitCharacterPool> SyncedKitPool(const std::string& path, KitCharacterPool::Dress extras = {}) {
    return std::make_shared<KitCharacterPool>(path, [extras = std::move(extras)](const engine::Ref<engine::SceneObject>& o) {
        (void)AddSyncedView(o);
        if (extras) extras(o);
    });
}

/// Sets a pool from `make` (called on each client's thread) as every client's template pool.
inline void UseTemplatePool(RoomWorld& world, const std::function<std::shared_ptr<netplay::TemplatePool>()>& make) {
    world.clients.RunOnEach([&make](engine::Client&, std::size_t) { netplay::Network::SetTemplatePool(make()); });
}

/// On the calling client: the kit's level floor ("Meshes/LevelFloor") as the object "Level".
inline engine::Ref<engine::SceneObject> AddLevelFloor() {
    const engine::Ref<engine::SceneObject> level = engine::SceneObject::Create("Level");
    level->AddComponent<engine::MeshCollider>()->SetMesh(engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
    return level;
}

/// Each client `i` below `count`, in turn and on its own thread, runs `first(i)` (when given)
/// and instantiates `path` at `spot(i)` unturned; `views[i]` becomes that player's view id (0
/// when it failed, which fails the test).
template <class Views>
void SpawnPlayers(RoomWorld& world, std::size_t count, const std::string& path,
                  const std::function<glm::vec3(std::size_t)>& spot, Views& views,
                  const std::function<void(std::size_t)>& first = {}) {
    for (std::size_t i = 0; i < count; ++i) {
        world.On(i, [&, i] {
            if (first) first(i);
            const engine::Ref<engine::SceneObject> player = netplay::Network::Instantiate(path, spot(i), glm::quat(1, 0, 0, 0));
            EXPECT_TRUE(player) << i;
            views[i] = player ? player->Get<netplay::NetView>()->ViewId() : 0;
        });
    }
}

/// Steps until `ready(c, p)` holds on every client `c` for every player `p` below `count`
/// (checked on client `c`'s thread); false when the world's bound runs out first.
inline bool UntilEveryoneSeesEveryone(RoomWorld& world, std::size_t count, const std::function<bool(std::size_t)>& ready) {
    return world.Until([&] {
        for (std::size_t c = 0; c < count; ++c) {
            for (std::size_t p = 0; p < count; ++p) {
                if (!world.On(c, [&] { return ready(p); })) return false;
            }
        }
        return true;
    });
}

}  // namespace game::test
