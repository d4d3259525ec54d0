#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/economy/ClothSelection/PreviewPlayerController.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <string>

namespace game::economy {

/// Destroys every child of `parent` at once (lists are rebuilt and counted right after).
void DestroyChildrenNow(const engine::Ref<engine::SceneObject>& parent);
/// Shows the sprite at `path` ("" for none) on `image`.
void ShowPicture(const engine::Ref<ui::Image>& image, const std::string& path);
/// Shows or hides the object of `control`.
void SetShown(const engine::Ref<engine::Component>& control, bool shown);
/// A rewarded-ad cool-down as minutes and seconds of two digits each: 95 reads "01 : 35".
[[nodiscard]] std::string CoolDownText(std::int32_t seconds);
/// The balance of the currency `item` is sold in covers its price in that currency.
[[nodiscard]] bool CanAfford(const AssetItemInfo& item);
/// The shared rewarded-ad cool-down in seconds (0 without an ads manager).
[[nodiscard]] std::int32_t AdsWaitingTime();
/// A full-screen hub screen takes the hub's main panel's place (the hub swaps them); outside
/// the hub it opens or closes by itself.
void OpenOverHub(const engine::Ref<AnimPopup>& screen);
/// The local player's character on the hub's party panel; empty outside the hub.
[[nodiscard]] engine::Ref<PreviewPlayerController> OwnPartyCharacter();
void CloseOverHub(const engine::Ref<AnimPopup>& screen);

}  // namespace game::economy
