#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace game {

/// What a resource path of the catalogue or the item list must name.
enum class ResourceKind {
    Template,        ///< Resources/<path>.template.json
    WeaponTemplate,  ///< a template whose root's Renderer mesh carries the weapon attachment nodes
    Sprite,          ///< .png, .jpg or .sprite.json
    Sound,           ///< .wav, .ogg, .mp3 or .clip.json
    Clothing,        ///< a mesh (.gltf) skinned to humanoid bone names only
    DataAsset,       ///< .asset.json
    Material,        ///< a data asset of type "Material"
    BehaviourGraph,  ///< a data asset of type "BehaviourGraph"
    Scene,           ///< scenes/<name>.scene.json, listed in scenes/index.json
};

/// The nodes every weapon model carries, where the holders and the shooter attach: the barrel's
/// end, the right hand and the left hand.
inline constexpr const char* kWeaponAttachmentNodes[] = {"Muzzle", "Grip", "SupportHand"};

/// Checks that every resource path of the catalogue (Resources/GameData.asset.json) and of the
/// item list (Resources/ItemListData.asset.json) under `contentRoot` names a file of its kind.
/// Each problem names the file and JSON path where the resource is named and what is missing
/// ("Resources/GameData.asset.json: fields.players[1].playerPrefabPath: no template
/// Resources/Players/Male_0.template.json"). A path-like field of unknown kind is a problem too,
/// so a new field cannot slip past. Empty paths are allowed (optional resources).
[[nodiscard]] std::vector<std::string> CheckCatalogueResources(const std::filesystem::path& contentRoot);

/// The problems of one glTF file as a weapon model (missing attachment nodes) or as clothing
/// (no skin, or joints that are not humanoid bones); `label` starts each text.
[[nodiscard]] std::vector<std::string> CheckWeaponModel(const std::string& gltfText, const std::string& label);
[[nodiscard]] std::vector<std::string> CheckClothingModel(const std::string& gltfText, const std::string& label);

}  // namespace game
