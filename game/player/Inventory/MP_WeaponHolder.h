#pragma once

#include <character/WeaponHolder.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>

namespace game {

/// A holster of a player's character: the owner's show and hide of the holster and of its
/// holstered weapon go to the other devices, addressed by the holster's index in the holder
/// manager. Main loop only.
class MP_WeaponHolder : public kit::WeaponHolder {
public:
    void Serialize(engine::Archive& a);

    /// The player object's view and holder manager; found above when empty.
    engine::Ref<netplay::NetView> roomView;
    engine::Ref<kit::WeaponHolderManager> holderManager;

    void SetActiveHolder(bool active) override;
    void SetActiveWeapon(bool active) override;

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void Mirror(const char* method, bool active);
};

}  // namespace game
