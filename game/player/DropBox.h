#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <string>
#include <vector>

namespace game {

class DropItem;

/// A dead player's drop box: a room object the master client creates, which takes the items of
/// the box in (they stay invisible; its model stands for them). The master removes it once it
/// is empty, and in team modes 15 s after it appeared even with items left. Main loop only.
class DropBox : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// Every box of the scene, for look-ups by id (destroyed ones are pruned by look-ups).
    static std::vector<engine::Ref<DropBox>>& dropBoxes();
    static constexpr double deathMetchdestoryTime = 15.0;

    std::string dropBoxId;
    engine::Ref<engine::SceneObject> model;
    double startTime = 0.0;
    std::vector<engine::Ref<DropItem>> items;

    [[nodiscard]] static engine::Ref<DropBox> GetById(const std::string& id);
    void AddItemToDropBox(const engine::Ref<DropItem>& item);
    void RemoveItemToDropBox(const engine::Ref<DropItem>& item);

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    engine::Routine RemovalCheck();
    static void PruneBoxes();
};

}  // namespace game
