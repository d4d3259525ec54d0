#pragma once

#include <character/CharacterController.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// Kind of a character or object that damage is credited to; travels as its number.
enum class ControllerType { HumanPlayer = 0, EnemyPlayer = 1, Object = 2 };

/// The identity a health component is registered under; shared by reference with the
/// histories that credit it.
struct ControllerInfo {
    std::string id;
    ControllerType controllerType = ControllerType::HumanPlayer;
};

/// One applied hit in a history.
struct ControllerDamageInfo {
    std::shared_ptr<const ControllerInfo> sender;
    float damage = 0.0f;
    std::string damageType;
};

/// The kit's character health component with an identity, a per-client registry of identified components
/// and a history of who hurt it. The ids are also the names hits travel under between devices,
/// so every device registers the same id for the same character. Main loop only.
class HealthController : public kit::CharacterController {
public:
    /// A plain health component unless content gives it a body (a player's character).
    HealthController() { hasBody = false; }
    void Serialize(engine::Archive& a) { kit::CharacterController::Serialize(a); }

    /// Absent until registered.
    std::shared_ptr<const ControllerInfo> controllerInfo;
    /// Oldest first; never cleared while the component lives, so earlier lives count too.
    std::vector<ControllerDamageInfo> damageInfoList;

    /// Registers this component under `id` (no duplicate test: twice means twice).
    void setupControllerInfo(std::string id, ControllerType type);
    /// The history listener, bound to the received-damage event by the registration.
    void ReceiveControllerDamage(const kit::Damage& damage);

    /// The earliest-registered live component with that id (exact text), or none.
    [[nodiscard]] static engine::Ref<HealthController> FindHealthControllersById(std::string_view id);
    [[nodiscard]] static engine::Ref<engine::SceneObject> FindHealthControllersTransformById(std::string_view id);
    /// The health component of `object` when it is one of ours and identified, else none.
    [[nodiscard]] static engine::Ref<HealthController> IdentifiedOn(const engine::Ref<engine::SceneObject>& object);

    [[nodiscard]] std::optional<ControllerDamageInfo> GetLastControllerDamageInfo() const;
    /// Newest entry whose sender is of `type`; else the newest entry; none when empty.
    [[nodiscard]] std::optional<ControllerDamageInfo> GetLastControllerDamageByPriorityControllerType(
        ControllerType type) const;

    /// The registry, purged of destroyed components first (tests read it).
    [[nodiscard]] static const std::vector<engine::Ref<HealthController>>& healthControllers();

    /// A copy (a clone) starts unidentified.
    HealthController(const HealthController& other) : kit::CharacterController(other) {}

protected:
    /// Leaves the registry at once, so it never outlives its client.
    void OnDestroyed() override;
};

}  // namespace game
