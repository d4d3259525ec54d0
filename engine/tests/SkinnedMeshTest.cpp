/*
 * Builds a small glTF shirt in memory, dresses a character in it and checks that the renderer
 * follows the character's bones. The skin supplies joint names and inverse bind matrices, and
 * BindToRig looks those names up below the wearer. Each Frame() then recomputes one matrix per
 * bone, expressed relative to the root bone. The remaining tests cover refused bindings, clones
 * with bones of their own, and templates that list their bones directly.
 */
#include "ContentTestSupport.h"

#include <engine/content/Builtin.h>
#include <engine/content/CheckContent.h>
#include <engine/core/Transform.h>
#include <engine/render/SkinnedMeshRenderer.h>

#include <base/Base64.h>
#include <base/Log.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstring>

using namespace contenttest;

namespace engine {
namespace {

// A shirt mesh skinned to three bones of a humanoid spine (Hips, Spine, Head, each 0.5 up from
// the one before, the hips 1 up), as an outfit file is authored against the characters'
// skeleton. `jointName` renames the last joint, for a skin naming a bone the rig lacks.
std::string ShirtFile(const std::string& jointName = "Head") {
    // Collects the binary buffer in the order the accessors expect: 36 bytes of positions, 12 of
    // indices, then 192 of matrices, 240 in total. Changing any of these arrays means changing the
    // counts, offsets and lengths in the JSON too.
    std::string blob;
    // Copies the bytes as they lie in memory. glTF buffers are little-endian, so the host has to
    // be as well.
    const auto put = [&blob](const void* data, std::size_t size) { blob.append(static_cast<const char*>(data), size); };
    const float positions[] = {0, 1, 0, 0.5f, 1.5f, 0, 0, 2, 0};
    const std::uint32_t indices[] = {0, 1, 2};
    put(positions, sizeof positions);
    put(indices, sizeof indices);
    // The heights of the three joints in mesh space: 1, then 1 + 0.5, then 1.5 + 0.5. Each inverse
    // bind matrix moves its joint back to the origin.
    for (const float y : {1.0f, 1.5f, 2.0f}) {
        const glm::mat4 inverseBind = glm::translate(glm::mat4(1.0f), glm::vec3(0, -y, 0));
        // glm stores matrices column by column, as glTF does, so the 16 floats can be copied
        // without transposing.
        put(&inverseBind[0][0], sizeof(float) * 16);
    }
    // Other parts of the file refer to nodes by position: 1, 2 and 3 are the joints, 1 is also the
    // skeleton root, and 4 is the mesh node. Inserting or reordering nodes would break those
    // numbers.
    const std::string nodes = R"([{"name": "Armature", "children": [1]},
        {"name": "Hips", "translation": [0, 1, 0], "children": [2]},
        {"name": "Spine", "translation": [0, 0.5, 0], "children": [3]},
        {"name": ")" + jointName + R"(", "translation": [0, 0.5, 0]},
        {"name": "Shirt", "mesh": 0, "skin": 0}])";
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 4]}], "nodes": )" + nodes +
           R"(, "skins": [{"name": "ShirtSkin", "joints": [1, 2, 3], "skeleton": 1, "inverseBindMatrices": 2}],
        "meshes": [{"name": "Shirt", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                      {"bufferView": 1, "componentType": 5125, "count": 3, "type": "SCALAR"},
                      {"bufferView": 2, "componentType": 5126, "count": 3, "type": "MAT4"}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 12},
                        {"buffer": 0, "byteOffset": 48, "byteLength": 192}],
        "buffers": [{"byteLength": 240, "uri": "data:application/octet-stream;base64,)" +
           base::Base64Encode(std::string_view(blob)) + R"("}]})";
}

// The wearer: a character whose skeleton has the spine bones and a hand the shirt does not use.
Ref<SceneObject> Character(const std::string& name) {
    const Ref<SceneObject> root = SceneObject::Create(name);
    const Ref<SceneObject> hips = SceneObject::Create("Hips", root);
    hips->GetTransform().SetLocalPosition({0, 1, 0});
    const Ref<SceneObject> spine = SceneObject::Create("Spine", hips);
    // The offsets add up to the heights the shirt was bound at: hips 1, spine 1.5, head 2. This
    // makes the untouched character the bind pose.
    spine->GetTransform().SetLocalPosition({0, 0.5f, 0});
    SceneObject::Create("LeftHand", spine)->GetTransform().SetLocalPosition({-0.5f, 0, 0});
    SceneObject::Create("Head", spine)->GetTransform().SetLocalPosition({0, 0.5f, 0});
    return root;
}

// Compares element by element with a small tolerance, since rotations and matrix products leave
// rounding errors. The first index is the column, as in glm.
void ExpectNear(const glm::mat4& a, const glm::mat4& b, const std::string& what) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], 1e-5f) << what << " [" << c << "][" << r << "]";
    }
}

class SkinnedMesh : public ContentTest {
protected:
    // The base set-up runs first, before anything is written to the folder. The second shirt
    // differs only in its last joint, which no Character has.
    void SetUp() override {
        ContentTest::SetUp();
        folder.Write("Resources/Meshes/Shirt.gltf", ShirtFile());
        folder.Write("Resources/Meshes/AlienShirt.gltf", ShirtFile("Antenna"));
    }

    // Hangs a renderer with the given mesh below the wearer but does not bind it, so that each
    // test can call BindToRig itself and check the result.
    Ref<SkinnedMeshRenderer> Dress(const Ref<SceneObject>& wearer, const std::string& mesh) {
        const Ref<SceneObject> item = SceneObject::Create("Shirt", wearer);
        const Ref<SkinnedMeshRenderer> skin = item->AddComponent<SkinnedMeshRenderer>();
        skin->SetMesh(Builtin::Load<MeshAsset>(mesh));
        return skin;
    }
};

TEST_F(SkinnedMesh, TheGltfSkinGivesJointsBindMatricesAndTheSkeletonRoot) {
    const Ref<MeshAsset> shirt = Builtin::Load<MeshAsset>("Meshes/Shirt");
    ASSERT_TRUE(shirt);
    ASSERT_EQ(shirt->Skins().size(), 1u);
    const MeshSkin& skin = shirt->Skins()[0];
    EXPECT_EQ(skin.name, "ShirtSkin");
    EXPECT_EQ(skin.jointNames, (std::vector<std::string>{"Hips", "Spine", "Head"}));
    // This is a node index, not a place in the joint list: node 1 is Hips, while node 0 is the
    // Armature.
    EXPECT_EQ(skin.skeleton, 1);
    ASSERT_EQ(skin.inverseBindMatrices.size(), 3u);
    // The third joint is the head, bound at height 2, hence a shift of -2.
    ExpectNear(skin.inverseBindMatrices[2], glm::translate(glm::mat4(1.0f), glm::vec3(0, -2, 0)), "head bind");
    EXPECT_EQ(shirt->Nodes()[static_cast<std::size_t>(shirt->FindNode("Shirt"))].skin, 0);
}

TEST_F(SkinnedMesh, AnOutfitBindsToTheWearersBonesByNameAndFollowsThem) {
    const Ref<SceneObject> hero = Character("Hero");
    const Ref<SkinnedMeshRenderer> shirt = Dress(hero, "Meshes/Shirt");
    ASSERT_TRUE(shirt->BindToRig(hero));
    EXPECT_EQ(shirt->BoneNames(), (std::vector<std::string>{"Hips", "Spine", "Head"}));
    EXPECT_EQ(shirt->RootBone()->Name(), "Hips");  // the skin's skeleton root
    EXPECT_EQ(shirt->Bones()[1], hero->GetTransform().FindChild("Hips/Spine"));

    // in the bind pose every bone is where the mesh was bound to it
    Frame();
    ASSERT_EQ(shirt->BoneMatrices().size(), 3u);
    // In the bind pose a bone's position and its inverse bind cancel out, which leaves only the
    // step into the space of the hips. For the head that is 2 - 2 - 1 = -1, and the other two
    // bones give the same.
    const glm::mat4 toHips = glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0));
    for (std::size_t i = 0; i < 3; ++i) ExpectNear(shirt->BoneMatrices()[i], toHips, "bind pose " + std::to_string(i));

    // bending the spine moves the head with it, each frame
    const Ref<SceneObject> spine = shirt->Bones()[1];
    spine->GetTransform().SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    Frame();
    // The inverse bind takes the vertex at height 2 to the head's origin. The head lies 0.5 above
    // the spine, and the quarter turn about z swings that offset to -0.5 in x. The spine itself
    // remains 0.5 above the hips, so the result is (-0.5, 0.5).
    const glm::vec4 headTip = shirt->BoneMatrices()[2] * glm::vec4(0, 2, 0, 1);  // a vertex at the head
    EXPECT_NEAR(headTip.x, -0.5f, 1e-5f);
    EXPECT_NEAR(headTip.y, 0.5f, 1e-5f);
    const glm::vec4 hipVertex = shirt->BoneMatrices()[0] * glm::vec4(0, 1, 0, 1);
    EXPECT_NEAR(hipVertex.y, 0.0f, 1e-5f);  // the hips did not move

    // a bone moved under another parent is still followed
    const Ref<SceneObject> head = shirt->Bones()[2];
    // Position and rotation are both set after the move, so the expected result does not depend on
    // what SetParent does with the old ones.
    head->GetTransform().SetParent(hero);
    head->GetTransform().SetLocalPosition({0, 3, 0});
    head->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    Frame();
    const glm::vec4 moved = shirt->BoneMatrices()[2] * glm::vec4(0, 2, 0, 1);
    EXPECT_NEAR(moved.y, 2.0f, 1e-5f);  // 3 up from the hero, seen from the hips 1 up
}

TEST_F(SkinnedMesh, ASkinNamingABoneTheRigLacksIsRefusedAndTheDefaultStays) {
    const Ref<SceneObject> hero = Character("Hero");
    const Ref<SkinnedMeshRenderer> shirt = Dress(hero, "Meshes/AlienShirt");
    const std::vector<Ref<SceneObject>> before = {hero->GetTransform().FindChild("Hips")};
    // A recognisable list of one bone, set beforehand. Hips and Spine do exist in the rig, so a
    // binding that stopped halfway would show up as a changed list.
    shirt->SetBones(before);
    base::LogCapture capture;
    EXPECT_FALSE(shirt->BindToRig(hero));
    EXPECT_TRUE(capture.Contains("the rig has no bone \"Antenna\"", base::LogLevel::Error));
    EXPECT_EQ(shirt->Bones(), before);
    // Without a mesh there is no skin at all, so even the default index 0 is refused.
    const Ref<SkinnedMeshRenderer> bare = SceneObject::Create("Bare")->AddComponent<SkinnedMeshRenderer>();
    EXPECT_FALSE(bare->BindToRig(hero));  // no mesh, no skin
    EXPECT_TRUE(capture.Contains("has no skin 0 to bind", base::LogLevel::Error));
}

TEST_F(SkinnedMesh, ACloneBendsWithItsOwnBones) {
    const Ref<SceneObject> hero = Character("Hero");
    const Ref<SkinnedMeshRenderer> shirt = Dress(hero, "Meshes/Shirt");
    ASSERT_TRUE(shirt->BindToRig(hero));
    // The twin stands 5 units away, yet the checks below expect the same numbers as for the
    // original, because bone matrices are relative to the root bone.
    const Ref<SceneObject> twin = Clone(hero, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
    const Ref<SkinnedMeshRenderer> copy = twin->FindInChildren<SkinnedMeshRenderer>();
    ASSERT_TRUE(copy);
    ASSERT_NE(copy.Get(), shirt.Get());
    ASSERT_EQ(copy->Bones().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Bones copied as plain references would still point at the hero, and bending the twin
        // would then deform the hero's shirt.
        EXPECT_TRUE(copy->Bones()[i]->GetTransform().IsChildOf(twin)) << "bone " << i << " is the copy's own";
        EXPECT_EQ(copy->Bones()[i]->Name(), shirt->Bones()[i]->Name());
    }
    EXPECT_EQ(copy->RootBone(), twin->GetTransform().FindChild("Hips"));
    // The mesh is an asset, so both renderers are expected to share it; only the references into
    // the hierarchy change.
    EXPECT_EQ(copy->Mesh(), shirt->Mesh());
    // bending the copy leaves the original as it was
    copy->Bones()[1]->GetTransform().SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    Frame();
    ExpectNear(shirt->BoneMatrices()[2], glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0)), "original head");
    EXPECT_NEAR((copy->BoneMatrices()[2] * glm::vec4(0, 2, 0, 1)).x, -0.5f, 1e-5f);
}

TEST_F(SkinnedMesh, ContentNamesBonesAndChecksThemAgainstTheSkin) {
    // The bones are listed in the order of the skin's joints. The objects need no positions,
    // because this test looks only at names, ancestry and the checker's report.
    folder.Write("Resources/Templates/Wearer.template.json", R"({"format": "template/1", "root": {
        "id": "root", "name": "Wearer", "children": [
            {"id": "hips", "name": "Hips", "children": [{"id": "spine", "name": "Spine", "children": [{"id": "head", "name": "Head"}]}]},
            {"id": "shirt", "name": "Shirt", "components": [{"type": "SkinnedMeshRenderer", "fields": {
                "mesh": "res:Meshes/Shirt", "bones": ["#hips", "#spine", "#head"], "rootBone": "#hips"}}]}]}})");
    // Two faults in one template: the first renderer asks for skin 3 of a mesh that only has skin
    // 0, and the second lists one bone for three joints.
    folder.Write("Resources/Templates/Broken.template.json", R"({"format": "template/1", "root": {
        "id": "root", "name": "Broken", "children": [
            {"id": "a", "name": "A", "components": [{"type": "SkinnedMeshRenderer", "fields": {"mesh": "res:Meshes/Shirt", "skin": 3}}]},
            {"id": "b", "name": "B", "components": [{"type": "SkinnedMeshRenderer", "fields": {"mesh": "res:Meshes/Shirt", "bones": ["#a"]}}]}]}})");
    const Ref<SceneObject> wearer = Clone(Builtin::Load<SceneObject>("Templates/Wearer"));
    ASSERT_TRUE(wearer);
    const Ref<SkinnedMeshRenderer> shirt = wearer->FindInChildren<SkinnedMeshRenderer>();
    ASSERT_TRUE(shirt);
    EXPECT_EQ(shirt->BoneNames(), (std::vector<std::string>{"Hips", "Spine", "Head"}));
    // The references written in the template must lead to the clone's own bones, not back to the
    // template's.
    EXPECT_TRUE(shirt->Bones()[2]->GetTransform().IsChildOf(wearer));

    // One run covers both templates: each fault in the broken one has to be reported, and the
    // correct one must not be mentioned.
    const ContentCheckReport report = CheckContent(folder.Root());
    std::string all;
    for (const ContentError& e : report.errors) all += e.Text() + "\n";
    EXPECT_NE(all.find("Broken.template.json: root.children[0].components[0].fields.skin: the mesh \"Meshes/Shirt\" has no skin 3"),
              std::string::npos) << all;
    EXPECT_NE(all.find("fields.bones: 1 bones for a skin of 3 joints"), std::string::npos) << all;
    EXPECT_EQ(all.find("Wearer.template.json"), std::string::npos) << all;
}

}  // namespace
}  // namespace engine
