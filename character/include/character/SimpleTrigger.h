#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/physics/Collider.h>

#include <functional>
#include <string>
#include <vector>

namespace kit {

/// A trigger volume that reports the colliders entering and leaving it that are on one of its
/// layers or carry one of its tags. Sits on an object with a trigger collider. Main loop only;
/// the events run in the physics step's contact pass.
class SimpleTrigger : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    using ContactEvent = engine::ContentEvent<engine::Ref<engine::Collider>>;

    engine::LayerMask layersToDetect{0};
    std::vector<std::string> tagsToDetect;
    ContactEvent onTriggerEnter;
    ContactEvent onTriggerExit;

    /// Whether the collider's object, or one of its parents (a character's capsule sits on a
    /// child of the character), is on a layer to detect or has a tag to detect.
    [[nodiscard]] bool Detects(const engine::Collider& other) const;
    /// A further say on which contacts raise the events here (a networked companion admits
    /// only objects this client controls); empty admits all. Cleared when the trigger goes.
    std::function<bool(const engine::Collider&)> admitContact;

protected:
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnDestroyed() override { admitContact = {}; }
};

}  // namespace kit
