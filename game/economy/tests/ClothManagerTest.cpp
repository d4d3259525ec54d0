// Dressing characters: the shipped player templates wear the catalogue's clothing meshes bound to
// their own humanoid bones, and the slot rules (a suit covers shirt and pant, one copy per slot,
// head gear and hair) hold on a small character made in code.
#include "../../tests/TestClient.h"

#include <game/core/LevelScript/ClothInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/economy/ClothSelection/ClothManager.h>
#include <game/economy/ClothSelection/HeadBodyPart.h>
#include <game/player/DeathMatch/MyPlayerController.h>

#include <base/Log.h>
#include <character/CharacterTypes.h>
#include <engine/anim/HumanBone.h>
#include <engine/content/Builtin.h>
#include <engine/render/SkinnedMeshRenderer.h>

#include <gtest/gtest.h>

#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

/// The worn copies under the character.
std::size_t WornCopies(const Ref<SceneObject>& character) {
    std::size_t n = 0;
    // The condition adds 1 or 0. Replaced copies can stay in the hierarchy until their destruction
    // runs, so pending ones are left out. Default parts are BodyParts as well, so a shown default
    // counts.
    for (const auto& part : character->FindAllInChildren<BodyPart>(true)) n += part->Owner()->IsActiveSelf() && !part->Owner()->IsPendingDestroy();
    return n;
}

// Uses shipped content from end to end: the real catalogue, a real player template and real
// meshes. A renamed bone or a broken link in that content fails here, which the character made in
// code below cannot reveal.
TEST(ClothManager, AShippedPlayerWearsItsLookOnItsOwnBones) {
    RunGameClient([](engine::Client&) {
        kit::RegisterCharacterTypes();
        const Ref<GameDataAsset> catalogue = engine::Builtin::Load<GameDataAsset>("GameData");
        ASSERT_TRUE(catalogue);
        // Registered before dressing, because the look is given as ids that are looked up in this
        // catalogue.
        GameData::Register(catalogue->Build());
        const Ref<SceneObject> player = engine::Clone(engine::Builtin::Load<SceneObject>("Players/Male_0"));
        ASSERT_TRUE(player);
        const Ref<ClothManager> clothes = player->Get<MyPlayerController>()->clothManager;
        ASSERT_TRUE(clothes) << "the template names its clothes holder";
        // Checked before dressing, since clothing finds its bones through this dictionary.
        EXPECT_EQ(clothes->playerBonsesDict.size(), engine::kHumanBoneCount);

        // Capturing starts after the loads, so the check below judges the dressing alone.
        base::LogCapture log;
        // The suit id is empty on purpose: a suit would cover the shirt and pant that this test
        // inspects.
        clothes->UpdateClothData(base::Json{{"currentHeadGearId", "HeadGear_1"}, {"currentSuitId", ""},
                                            {"currentShirtId", "Shirt_0"}, {"currentPantId", "Pant_0"},
                                            {"currentGloveId", "Gloves_0"}, {"currentPlayerId", "Male_0"}});
        EXPECT_FALSE(log.Contains("", base::LogLevel::Error)) << "every bone of every item is found";
        // These are the four slots the look fills. The checks in the loop assert rather than
        // expect wherever a later line dereferences the result.
        for (Cloth* slot : {&clothes->headGear, &clothes->shirt, &clothes->pant, &clothes->glove}) {
            ASSERT_TRUE(slot->currentBodyPart);
            const Ref<engine::SkinnedMeshRenderer> mesh = slot->currentBodyPart->skinMesh();
            ASSERT_TRUE(mesh && !mesh->Bones().empty());
            for (const auto& bone : mesh->Bones()) {
                ASSERT_TRUE(bone);
                // Bones must belong to the player. A mesh still bound to the skeleton it was
                // modelled with would have bones too, but would not follow the player's animation.
                EXPECT_TRUE(bone->GetTransform().IsChildOf(player)) << bone->Name();
            }
        }
        EXPECT_FALSE(clothes->suit.currentBodyPart);
        EXPECT_EQ(clothes->headGear.rootBone->Name(), "Head");
        // Head gear, shirt, pant and glove make four, which also shows that no default part stays
        // active beside them.
        EXPECT_EQ(WornCopies(player), 4u);
        engine::DestroyNow(player);
    });
}

/// A character with every humanoid bone (but `missingBone`), its own default shirt, pant and
/// suit parts and hair, and a catalogue of shipped clothing meshes under ids of its own.
void Dress(const std::function<void(ClothManager&, const Ref<SceneObject>&)>& body, std::string_view missingBone = {}) {
    RunGameClient([&](engine::Client&) {
        // A new catalogue for each call, so no case depends on what an earlier one registered.
        auto data = std::make_shared<GameData>();
        const auto item = [&](std::vector<std::shared_ptr<ClothInfo>>& list, const std::string& id, const std::string& mesh,
                              bool hidesHair = false) {
            auto info = std::make_shared<ClothInfo>();
            info->AssetId = id;
            info->cloth3DModelPath = mesh;
            info->DisableHair = hidesHair;
            list.push_back(info);
        };
        item(data->suits, "Suit_A", "Clothes/Suit_0");
        item(data->shirts, "Shirt_A", "Clothes/Shirt_0");
        item(data->pants, "Pant_A", "Clothes/Pant_0");
        // The only item that hides the hair; the cap beside it is the counterexample for the hair
        // rule.
        item(data->headGears, "Helmet", "Clothes/HeadGear_1", true);
        item(data->headGears, "Cap", "Clothes/HeadGear_2");
        GameData::Register(data);

        const Ref<SceneObject> hero = SceneObject::Create("Hero");
        const Ref<SceneObject> hips = SceneObject::Create("Hips", hero);
        // Starts at 1 because the hips are created above as the parent of the other bones. The
        // hierarchy is flat below them, which is enough here since bones are looked up by name.
        // The hips therefore cannot be left out through missingBone.
        for (std::size_t b = 1; b < engine::kHumanBoneCount; ++b) {
            const std::string_view name = engine::HumanBoneName(static_cast<engine::HumanBone>(b));
            if (name != missingBone) (void)SceneObject::Create(std::string(name), hips);
        }
        const Ref<SceneObject> hair = SceneObject::Create("Hair", hero);
        const Ref<SceneObject> holder = SceneObject::Create("Clothes", hero);
        const auto own = [&](const char* name) {
            const Ref<BodyPart> part = SceneObject::Create(name, holder)->AddComponent<BodyPart>();
            (void)part->Owner()->AddComponent<engine::SkinnedMeshRenderer>();
            // Gives the default parts a small bone list of their own, one bone of which a test can
            // leave out.
            part->boneNames = {"Hips", "Spine"};
            return part;
        };
        // Added once the skeleton exists. The defaults and the hair are linked before the body
        // runs, so the first dressing already finds them.
        const Ref<ClothManager> clothes = holder->AddComponent<ClothManager>();
        clothes->shirt.defaultBodyPart = own("BareChest");
        clothes->pant.defaultBodyPart = own("BareLegs");
        clothes->suit.defaultBodyPart = own("NoSuit");
        clothes->hairMeshObject = hair;
        body(*clothes, hero);
    });
}

// A missing part counts as not shown. The object's own flag is read, not the state of its parents.
bool Shown(const Ref<BodyPart>& part) { return part && part->Owner()->IsActiveSelf(); }

TEST(ClothManager, ASuitCoversShirtAndPantAndAnUnknownOneStillDoes) {
    // The last six flags are expectations: which slots wear a catalogue item, then which default
    // parts are visible. For a slot both can be false, which means it is covered.
    struct Case {
        const char* name;
        const char *suit, *shirt, *pant;
        bool suitWorn, shirtWorn, pantWorn, bareChest, bareLegs, noSuit;
    };
    // In the first row the suit wins although shirt and pant ids are given, and their defaults are
    // hidden as well. In the last row Suit_Z is not in the catalogue: nothing is worn and the
    // suit's default shows, yet shirt and pant stay covered, so the id alone decides the covering.
    const Case cases[] = {
        {"suit and shirt", "Suit_A", "Shirt_A", "Pant_A", true, false, false, false, false, false},
        {"no suit, nothing on top", "", "", "", false, false, false, true, true, true},
        {"no suit, shirt and pant", "", "Shirt_A", "Pant_A", false, true, true, false, false, true},
        {"an unknown suit", "Suit_Z", "Shirt_A", "Pant_A", false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dresses a new character for each row, so a slot left over from the previous row cannot
        // make the next one pass.
        Dress([&](ClothManager& clothes, const Ref<SceneObject>&) {
            // The order is head gear, suit, shirt, pant, glove; the table leaves the first and
            // last empty.
            clothes.UpdateClothData("", c.suit, c.shirt, c.pant, "");
            EXPECT_EQ(static_cast<bool>(clothes.suit.currentBodyPart), c.suitWorn);
            EXPECT_EQ(static_cast<bool>(clothes.shirt.currentBodyPart), c.shirtWorn);
            EXPECT_EQ(static_cast<bool>(clothes.pant.currentBodyPart), c.pantWorn);
            EXPECT_EQ(Shown(clothes.shirt.defaultBodyPart), c.bareChest);
            EXPECT_EQ(Shown(clothes.pant.defaultBodyPart), c.bareLegs);
            EXPECT_EQ(Shown(clothes.suit.defaultBodyPart), c.noSuit);
        });
    }
}

TEST(ClothManager, RedressingKeepsOneCopyPerSlotAndHeadGearDecidesTheHair) {
    Dress([](ClothManager& clothes, const Ref<SceneObject>& hero) {
        // The second pass gives the same look again. If old copies were kept, the count below
        // would rise above four.
        for (int i = 0; i < 2; ++i) clothes.UpdateClothData("Helmet", "", "Shirt_A", "Pant_A", "");
        EXPECT_EQ(WornCopies(hero), 4u) << "helmet, shirt and pant once each, and the shown suit default";
        EXPECT_FALSE(clothes.hairMeshObject->IsActiveSelf());
        // Changes only the head gear, so the hair coming back is due to the cap.
        clothes.UpdateClothData("Cap", "", "Shirt_A", "Pant_A", "");
        EXPECT_TRUE(clothes.hairMeshObject->IsActiveSelf());
        // Hides the hair first; without this step it would still be visible from the cap and the
        // next check would prove nothing.
        clothes.UpdateHeadGear("Helmet");
        clothes.UpdateHeadGear("");
        EXPECT_TRUE(clothes.hairMeshObject->IsActiveSelf()) << "no head gear shows the hair again";
        EXPECT_FALSE(clothes.headGear.currentBodyPart);
        // A look that is not an object changes nothing.
        clothes.UpdateClothData(base::Json::array());
        // The shirt from the last full look is still on, so the array was not read as a look with
        // empty slots.
        EXPECT_TRUE(clothes.shirt.currentBodyPart);
    });
}

TEST(ClothManager, ABoneTheWearerLacksIsLoggedAndLeftEmptyAndRigidHeadGearSitsOnItsBone) {
    Dress(
        [](ClothManager& clothes, const Ref<SceneObject>&) {
            base::LogCapture log;
            // The shirt mesh needs the spine, which this character lacks. Two errors are expected:
            // one names the bone, the other says that the slot fell back to its default.
            clothes.UpdateShirt("Shirt_A", true);
            EXPECT_TRUE(log.Contains("Player bone Dictonary Does not contains Bones Spine", base::LogLevel::Error));
            EXPECT_TRUE(log.Contains("needs bones this character lacks; the default is shown", base::LogLevel::Error));
            EXPECT_FALSE(clothes.shirt.currentBodyPart) << "an item it cannot wear whole is taken off";
            EXPECT_TRUE(Shown(clothes.shirt.defaultBodyPart)) << "and the slot shows its default";

            // The binding itself leaves the missing bone's entry empty.
            const std::shared_ptr<ClothInfo> shirt = GameData::intance().shirts.front();
            // Cloned directly, because the manager takes an incomplete item off and would leave no
            // binding to look at. The front entry is Shirt_A, the only shirt.
            const Ref<BodyPart> copy = engine::Clone(ClothManager::cloth3DModel(*shirt));
            copy->UpdateBoneData(clothes.playerBonsesDict, clothes.Owner(), {});
            const auto bones = copy->skinMesh()->Bones();
            const auto names = copy->boneNames;
            // Skin weights refer to bones by index, so a missing bone has to keep its place as an
            // empty entry; dropping it would shift those after it.
            ASSERT_EQ(bones.size(), names.size());
            // Tests both directions: the spine's entry is empty, and no other one is.
            for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(bones[i].IsNull(), names[i] == "Spine") << names[i];
            engine::DestroyNow(copy->Owner());

            // Drops the shirt's errors, so that the next check sees what the suit logs.
            log.Clear();
            clothes.UpdateClothData("", "Suit_Z", "", "", "");
            EXPECT_TRUE(log.Contains("no clothing Suit_Z in the catalogue; the default is shown", base::LogLevel::Error));
            EXPECT_TRUE(Shown(clothes.suit.defaultBodyPart));

            const Ref<SceneObject> head = clothes.playerBonsesDict.at("Head");
            const Ref<HeadBodyPart> rigid = SceneObject::Create("Visor")->AddComponent<HeadBodyPart>();
            // Position and scale start away from the expected values, so the checks for 0 and 1
            // below show that attaching resets them. A visor left at (3, 4, 5) would float beside
            // the head.
            rigid->Owner()->GetTransform().SetPosition({3, 4, 5});
            rigid->Owner()->GetTransform().SetLocalScale({2, 2, 2});
            rigid->UpdateBoneData(clothes.playerBonsesDict, head, {});
            // The rigid piece has no skinned mesh here and follows the head by becoming its child.
            EXPECT_EQ(rigid->Owner()->GetTransform().Parent(), head);
            EXPECT_EQ(rigid->Owner()->GetTransform().LocalPosition(), glm::vec3(0.0f));
            EXPECT_EQ(rigid->Owner()->GetTransform().LocalScale(), glm::vec3(1.0f));
        },
        "Spine");
}

}  // namespace
}  // namespace game::test
