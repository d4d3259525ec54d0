#pragma once

#include <engine/core/Component.h>
#include <engine/physics/Collider.h>

namespace kit::detail {

/// On the character's capsule object (which carries the body, so the capsule stays on its own
/// layer): hands trigger and collision hooks on to the components of the character's object.
class CapsuleContacts final : public engine::Component {
public:
    CapsuleContacts() = default;

protected:
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnCollisionStay(const engine::Collision& collision) override;
    void OnCollisionExit(const engine::Collision& collision) override;

private:
    template <class Hook, class Arg>
    void Forward(Hook hook, Arg& arg);
};

}  // namespace kit::detail
