#pragma once

#include <engine/Component.h>

namespace game {

/// Marks a scene object that is shown only in developer mode (or only outside it), as far as
/// the developer switch calls it; its own start-up comes with the developer tools.
class DevTestObject final : public engine::Component {
public:
    /// The object is shown when the developer switch equals this.
    bool enableWhenIsDeveloper = true;

    /// Shows the object when `isDeveloper` equals `enableWhenIsDeveloper`, else hides it.
    void UpdateObject(bool isDeveloper);
};

}  // namespace game
