#pragma once

#include <game/match/GameScene/AI/Hostages/Hostage.h>
#include <game/match/GameScene/AI/Hostages/Prison.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace game {

class MissonHostage;

/// The hostages of a story scene: fills the prisons a hostage mission names with catalogue
/// hostages and counts their releases. Hostages are local objects of each client. One per scene
/// (`intance`, the first wins). Main loop only.
class HostageManager : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<HostageManager> intance;

    int TotalReleasedHostages = 0;
    /// Hostages created in this level; nothing lowers it.
    int TotalAliveHostages = 0;
    std::vector<engine::Ref<Prison>> Prisons;
    std::vector<engine::Ref<Hostage>> Hostages;
    /// Where freed hostages run to.
    engine::Ref<engine::SceneObject> TargetPosition;
    engine::ContentEvent<> OnALLHostageRelased;

    void Setup(const MissonHostage& mission);
    void SpawnHostages(const engine::Ref<Prison>& prison, int count);
    /// A hostage was freed: counts it, fires the all-freed event on the last one, checks the
    /// end of the level.
    void OnHostageRelased();

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
