/*
 * Dresses a character in three steps: an id is looked up in a GameData list, the record yields a
 * hidden template model, and the slot's Cloth wears a copy of that template. OnCreate has to run
 * before any dressing, because it fills the bone table and gives the slots the parent and root
 * bone that the copies are bound to. UpdateClothData is the entrance for a whole outfit and
 * decides whether suit or shirt and pant are shown; the per-slot updates do the work. Templates
 * are shared by all characters of a thread, while the worn copies belong to their slots.
 */
#include <game/economy/ClothSelection/ClothManager.h>

#include <game/core/LevelScript/ClothInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <engine/anim/HumanBone.h>
#include <engine/render/Mesh.h>
#include <engine/render/SkinnedMeshRenderer.h>

#include <map>
#include <memory>
#include <optional>

namespace game {

namespace {

using ClothList = std::vector<std::shared_ptr<ClothInfo>>;

/// The first record of `list` whose id is exactly `id`; none for an empty id.
std::shared_ptr<ClothInfo> FindCloth(const ClothList& list, const std::string& id) {
    // An empty id is the normal way to say that nothing is worn, so it ends here and can never
    // match a record whose own id is empty.
    if (id.empty()) return nullptr;
    for (const auto& info : list) {
        // Lists may hold null entries, which are skipped; of two records with the same id the
        // earlier one wins.
        if (info && info->AssetId == id) return info;
    }
    return nullptr;
}

/// The record of a worn id; a non-empty id the list lacks is logged, and the slot shows its default.
std::shared_ptr<ClothInfo> WornCloth(const ClothList& list, const std::string& id) {
    std::shared_ptr<ClothInfo> info = FindCloth(list, id);
    if (!info && !id.empty()) base::Log::Error("cloth", "no clothing " + id + " in the catalogue; the default is shown");
    return info;
}

// The result is empty both for a missing record and for a mesh that fails to load; Cloth treats
// the two alike, as no model.
engine::Ref<BodyPart> ModelOf(const ClothList& list, const std::string& id) {
    const std::shared_ptr<ClothInfo> info = WornCloth(list, id);
    return info ? ClothManager::cloth3DModel(*info) : engine::Ref<BodyPart>();
}

std::vector<std::string> FittingIds(const ClothList& list, const std::string& agent) {
    std::vector<std::string> ids{"None"};
    std::shared_ptr<DBPlayerInfo> player;
    for (const auto& p : GameData::intance().players) {
        // The loop runs on after a match, so with duplicate ids the last agent counts, unlike in
        // FindCloth.
        if (p && p->AssetId == agent) player = p;
    }
    for (const auto& info : list) {
        // With an unknown agent nothing is added and the list is just "None".
        if (info && player && info->canFitWithPlayer(*player)) ids.push_back(info->AssetId);
    }
    return ids;
}

// The id lists offer "None" as a choice, but the update methods expect an empty string; passed on
// unchanged, "None" would be logged as missing clothing.
std::string NoneIsEmpty(const std::string& id) { return id == "None" ? std::string() : id; }

}  // namespace

// The bone table is not archived, since OnCreate rebuilds it from playerBonesArray.
void ClothManager::Serialize(engine::Archive& a) {
    a.Field("playerBonesArray", playerBonesArray);
    a.Field("headGear", headGear);
    a.Field("suit", suit);
    a.Field("shirt", shirt);
    a.Field("pant", pant);
    a.Field("glove", glove);
    a.Field("hairMeshObject", hairMeshObject);
    a.Field("playerId", playerId);
    a.Field("headGearIdTest", headGearIdTest);
    a.Field("suitIdTest", suitIdTest);
    a.Field("shirtIdTest", shirtIdTest);
    a.Field("pantIdTest", pantIdTest);
    a.Field("gloveIdTest", gloveIdTest);
}

void ClothManager::OnCreate() {
    // The table comes first: DefaultSlot looks the root bones up in it and would find nothing in
    // an empty one.
    BuildBoneTable();
    DefaultSlot(headGear, "Head");
    // The list holds pointers because a braced list of Cloth values would hold copies, and the
    // defaults would be lost with them.
    for (Cloth* slot : {&suit, &shirt, &pant, &glove}) DefaultSlot(*slot, "Hips");
}

void ClothManager::BuildBoneTable() {
    if (playerBonesArray.empty()) {
        // The character's skeleton comes from its template: take its humanoid bones by name.
        // The first of each name in hierarchy order, as a skin binds.
        std::vector<bool> seen(engine::kHumanBoneCount, false);
        // An explicit stack walks the tree depth first. It starts at the transform's root and not
        // at this object, so bones outside this object's own subtree are found too.
        std::vector<engine::Ref<engine::SceneObject>> open{Owner()->GetTransform().Root()};
        while (!open.empty()) {
            const engine::Ref<engine::SceneObject> at = open.back();
            open.pop_back();
            if (!at) continue;
            if (const std::optional<engine::HumanBone> bone = engine::ParseHumanBone(at->Name())) {
                if (!seen[static_cast<std::size_t>(*bone)]) {
                    seen[static_cast<std::size_t>(*bone)] = true;
                    playerBonesArray.push_back(at);
                }
            }
            const std::vector<engine::Ref<engine::SceneObject>> children = at->GetTransform().Children();
            // Children go on the stack in reverse because the last one pushed is popped first: for
            // A, B, C the order pushed is C, B, A, so A and its subtree are visited before B. This
            // decides which of two bones with the same name is kept.
            open.insert(open.end(), children.rbegin(), children.rend());
        }
    }
    for (const auto& bone : playerBonesArray) {
        if (bone) playerBonsesDict.emplace(bone->Name(), bone);
    }
}

void ClothManager::DefaultSlot(Cloth& slot, std::string_view boneName) {
    // Authored values are kept; just the gaps are filled. When the table lacks the named bone,
    // rootBone stays empty.
    if (!slot.parent) slot.parent = Owner();
    if (!slot.rootBone) {
        const auto found = playerBonsesDict.find(boneName);
        if (found != playerBonsesDict.end()) slot.rootBone = found->second;
    }
}

void ClothManager::UpdateClothData(const std::string& headGearId, const std::string& suitId, const std::string& shirtId,
                                   const std::string& pantId, const std::string& gloveId) {
    // A worn suit overrides the other two ids. With a suit id and shirt "F_Top_0", the shirt slot
    // gets an empty id and false, which removes a worn shirt and hides the default one as well.
    // Without a suit, UpdateSuit() first takes off any suit copy left from before.
    if (suitId.empty()) {
        UpdateSuit();
        UpdateShirt(shirtId, true);
        UpdatePant(pantId, true);
    } else {
        UpdateSuit(suitId);
        UpdateShirt({}, false);
        UpdatePant({}, false);
    }
    UpdateHeadGear(headGearId);
    UpdateGloves(gloveId);
}

void ClothManager::UpdateClothData(const base::Json& look) {
    // A look that is no object leaves the present outfit untouched, whereas an object that lacks a
    // key yields an empty id and so undresses that slot.
    if (!look.is_object()) {
        base::Log::Warning("cloth", "a player look that is not an object dresses nothing");
        return;
    }
    const auto id = [&look](const char* key) { return base::json::GetText(look, key, ""); };
    UpdateClothData(id("currentHeadGearId"), id("currentSuitId"), id("currentShirtId"), id("currentPantId"),
                    id("currentGloveId"));
}

void ClothManager::UpdateSuit(const std::string& id) {
    suit.UpdateClothItem(ModelOf(GameData::intance().suits, id), playerBonsesDict, true);
}

void ClothManager::UpdateGloves(const std::string& id) {
    glove.UpdateClothItem(ModelOf(GameData::intance().gloves, id), playerBonsesDict, true);
}

void ClothManager::UpdateShirt(const std::string& id, bool showDefaultMesh) {
    const engine::Ref<BodyPart> model = ModelOf(GameData::intance().shirts, id);
    // The flag still matters when there is a model: UpdateClothItem discards a copy whose bones
    // this character lacks and falls back to the default part, which must then be visible.
    shirt.UpdateClothItem(model, playerBonsesDict, model ? true : showDefaultMesh);
}

void ClothManager::UpdatePant(const std::string& id, bool showDefaultMesh) {
    const engine::Ref<BodyPart> model = ModelOf(GameData::intance().pants, id);
    pant.UpdateClothItem(model, playerBonsesDict, model ? true : showDefaultMesh);
}

void ClothManager::UpdateHeadGear(const std::string& id) {
    // Looks up the record instead of calling ModelOf, because DisableHair is needed as well.
    // Taking the head gear off leaves no record, which brings the hair back.
    const std::shared_ptr<ClothInfo> info = WornCloth(GameData::intance().headGears, id);
    headGear.UpdateClothItem(info ? cloth3DModel(*info) : engine::Ref<BodyPart>(), playerBonsesDict, true);
    if (hairMeshObject) hairMeshObject->SetActive(!info || !info->DisableHair);
}

// The five lists are built anew on each call, so a changed playerId shows in the next one.
std::vector<std::string> ClothManager::HeadGearList() const { return FittingIds(GameData::intance().headGears, playerId); }
std::vector<std::string> ClothManager::SuitList() const { return FittingIds(GameData::intance().suits, playerId); }
std::vector<std::string> ClothManager::ShirtList() const { return FittingIds(GameData::intance().shirts, playerId); }
std::vector<std::string> ClothManager::PantList() const { return FittingIds(GameData::intance().pants, playerId); }
std::vector<std::string> ClothManager::GlovesList() const { return FittingIds(GameData::intance().gloves, playerId); }

void ClothManager::TestClothData() {
    const std::string head = NoneIsEmpty(headGearIdTest), top = NoneIsEmpty(shirtIdTest), legs = NoneIsEmpty(pantIdTest),
                      hands = NoneIsEmpty(gloveIdTest);
    // With the defaults of the header the suit "None" becomes empty, so "F_Top_0" and "F_Pant_0"
    // are put on; a suit id here would hide both.
    UpdateClothData(head, NoneIsEmpty(suitIdTest), top, legs, hands);
}

engine::Ref<BodyPart> ClothManager::cloth3DModel(const ClothInfo& info) {
    // One hidden template per mesh and client, kept across scenes; wearers get copies of it.
    thread_local std::map<std::string, engine::Ref<BodyPart>, std::less<>> models;
    const auto known = models.find(info.cloth3DModelPath);
    // An entry whose Ref is empty is not reused; the template is then built again and replaces it
    // below.
    if (known != models.end() && known->second) return known->second;
    const engine::Ref<engine::MeshAsset> mesh = ABResources::Load<engine::MeshAsset>(info.cloth3DModelPath);
    // A failure is not remembered, so the next request for this mesh tries to load it again. The
    // check for skins also guards the front() call further down.
    if (!mesh || mesh->Skins().empty()) {
        base::Log::Error("cloth", "clothing " + info.AssetId + " has no skinned mesh at " + info.cloth3DModelPath);
        return {};
    }
    const engine::Ref<engine::SceneObject> object = engine::SceneObject::Create("Cloth_" + info.AssetId);
    // The template itself must not be drawn; Cloth::UpdateClothItem switches on the copy it makes.
    object->SetActive(false);
    engine::KeepAcrossScenes(object);
    const engine::Ref<engine::SkinnedMeshRenderer> renderer = object->AddComponent<engine::SkinnedMeshRenderer>();
    renderer->SetMesh(mesh);
    const engine::Ref<BodyPart> part = object->AddComponent<BodyPart>();
    // Cloth compares these names with the wearer's bone table to decide whether the item can be
    // worn.
    part->boneNames = mesh->Skins().front().jointNames;
    // Keyed by mesh path and not by clothing id, so records that share a mesh share one template,
    // named after the record that asked first.
    models[info.cloth3DModelPath] = part;
    return part;
}

}  // namespace game
