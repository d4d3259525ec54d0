#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace game {

/// The carried-mineral marker of a player: a sign above the head that others see and an aura
/// that only the carrier sees. Both start hidden; the player object shows them.
class MinneralUi final : public engine::Component {
public:
    void Serialize(engine::Archive& a) {
        a.Field("mineralOnHead", mineralOnHead);
        a.Field("playerBodyAura", playerBodyAura);
    }

    engine::Ref<engine::SceneObject> mineralOnHead;
    engine::Ref<engine::SceneObject> playerBodyAura;

protected:
    void OnStart() override {
        if (mineralOnHead) mineralOnHead->SetActive(false);
        if (playerBodyAura) playerBodyAura->SetActive(false);
    }
};

}  // namespace game
