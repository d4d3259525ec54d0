#pragma once

#include <game/economy/ClothSelection/Cloth.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>

#include <string>
#include <vector>

namespace game {

class ClothInfo;

/// Dresses a character: five clothing slots whose items are copies of the catalogue's clothing
/// models, bound by bone name to this character's own skeleton. A suit covers shirt and pant.
class ClothManager final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// This character's bones; when none are listed, every humanoid bone under the character.
    std::vector<engine::Ref<engine::SceneObject>> playerBonesArray;
    BoneTable playerBonsesDict;
    Cloth headGear, suit, shirt, pant, glove;
    engine::Ref<engine::SceneObject> hairMeshObject;
    std::string playerId = "Male_0";
    std::string headGearIdTest = "None", suitIdTest = "None", shirtIdTest = "F_Top_0", pantIdTest = "F_Pant_0",
                gloveIdTest = "None";

    void UpdateClothData(const std::string& headGearId, const std::string& suitId, const std::string& shirtId,
                         const std::string& pantId, const std::string& gloveId);
    /// The five "current...Id" texts of a player look.
    void UpdateClothData(const base::Json& look);
    void UpdateSuit(const std::string& id = {});
    void UpdateHeadGear(const std::string& id = {});
    void UpdateGloves(const std::string& id = {});
    void UpdateShirt(const std::string& id, bool showDefaultMesh);
    void UpdatePant(const std::string& id, bool showDefaultMesh);

    /// Authoring: "None" and the ids of a slot's records that fit the agent `playerId`.
    [[nodiscard]] std::vector<std::string> HeadGearList() const;
    [[nodiscard]] std::vector<std::string> SuitList() const;
    [[nodiscard]] std::vector<std::string> ShirtList() const;
    [[nodiscard]] std::vector<std::string> PantList() const;
    [[nodiscard]] std::vector<std::string> GlovesList() const;
    /// Authoring: dresses the character from the test ids.
    void TestClothData();

    /// The clothing model of a catalogue record: a template made once per mesh path and client
    /// (a skinned mesh with its bone names), or none when the mesh cannot be loaded.
    [[nodiscard]] static engine::Ref<BodyPart> cloth3DModel(const ClothInfo& info);

protected:
    void OnCreate() override;

private:
    void BuildBoneTable();
    /// A slot without an authored root bone or parent takes the bone of that name and this object.
    void DefaultSlot(Cloth& slot, std::string_view boneName);
};

}  // namespace game
