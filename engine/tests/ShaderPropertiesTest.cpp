/*
 * Checks how a material's properties follow the declarations of its shader, first with shaders
 * registered in code and then with shaders described by asset files. A shader supplies names,
 * kinds and default values; a material adds the values set on it and can be moved to another
 * shader. The second half loads a shader asset, finds it by its declared name and runs the content
 * checker over one good and one faulty file.
 */
#include "ContentTestSupport.h"

#include <engine/content/Builtin.h>
#include <engine/content/CheckContent.h>
#include <engine/render/Material.h>
#include <engine/render/RenderComponents.h>

using namespace contenttest;

namespace engine {
namespace {

using Kind = ShaderPropertyKind;

class ShaderProperties : public ContentTest {};

TEST_F(ShaderProperties, AMaterialHasWhatItsShaderDeclaresWithTheDefaults) {
    // Each declaration is a name, a kind and a default of four numbers. A Float uses just the
    // first, so {0.05f, 0, 0, 0} reads back as 0.05.
    const auto lit = Shaders::Register("Lit", 2000, {{"_Color", Kind::Color, {1, 1, 1, 1}}, {"_Surface", Kind::Float, {0, 0, 0, 0}}});
    const auto dissolve = Shaders::Register("Dissolve", 2450,
                                            {{"_Dissolve", Kind::Float, {0, 0, 0, 0}},
                                             {"_EdgeWidth", Kind::Float, {0.05f, 0, 0, 0}},
                                             {"_EdgeColor", Kind::Color, {1, 0.5f, 0, 1}},
                                             {"_NoiseScale", Kind::Vector, {2, 2, 0, 0}},
                                             {"_NoiseTex", Kind::Texture, {}}});
    const auto highlight = Shaders::Register("Highlight", 2000,
                                             {{"_RimColor", Kind::Color, {0, 1, 1, 1}},
                                              {"_RimStep", Kind::Float, {0.5f, 0, 0, 0}},
                                              {"_OutlineWidth", Kind::Float, {0.01f, 0, 0, 0}}});
    Material body("Body", lit);
    body.SetColor("_Color", {0.2f, 0.3f, 0.4f, 1});
    EXPECT_TRUE(body.HasProperty("_Surface"));
    EXPECT_FLOAT_EQ(body.GetFloat("_Surface"), 0.0f);
    EXPECT_FALSE(body.HasProperty("_Dissolve"));

    // a copy given the dissolve shader takes its declarations and keeps what was set
    Material burn = body;
    burn.SetShader(dissolve);
    EXPECT_EQ(burn.RenderQueue(), 2450);
    for (const char* name : {"_Dissolve", "_EdgeWidth"}) EXPECT_TRUE(burn.HasFloat(name)) << name;
    EXPECT_TRUE(burn.HasColor("_EdgeColor"));
    EXPECT_TRUE(burn.HasVector("_NoiseScale"));
    EXPECT_TRUE(burn.HasProperty("_NoiseTex"));
    // HasFloat asks for the kind as well as the name, whereas HasProperty accepts any kind.
    EXPECT_FALSE(burn.HasFloat("_EdgeColor")) << "declared as a colour, not a float";
    EXPECT_FALSE(burn.HasProperty("_Surface")) << "the old shader's declaration is gone";
    EXPECT_FLOAT_EQ(burn.GetFloat("_EdgeWidth"), 0.05f);
    EXPECT_EQ(burn.GetColor("_EdgeColor"), (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(burn.GetVector("_NoiseScale"), glm::vec4(2, 2, 0, 0));
    // The dissolve shader does not declare _Color, but the value was set on the material itself
    // and so survives the change. _Surface was merely a default of the old shader and went with
    // it.
    EXPECT_EQ(burn.GetColor("_Color"), (Color{0.2f, 0.3f, 0.4f, 1}));
    burn.SetFloat("_Dissolve", 0.75f);
    EXPECT_FLOAT_EQ(burn.GetFloat("_Dissolve"), 0.75f);
    // The lit shader does not declare _Dissolve; reading it gives 0 rather than an error.
    EXPECT_FLOAT_EQ(body.GetFloat("_Dissolve"), 0.0f) << "the original is untouched";

    Material rim = body;
    rim.SetShader(highlight);
    EXPECT_TRUE(rim.HasColor("_RimColor"));
    EXPECT_FLOAT_EQ(rim.GetFloat("_OutlineWidth"), 0.01f);
    EXPECT_FALSE(rim.HasFloat("_Dissolve"));
    // a shader registered again with other declarations: materials holding the old one keep it
    Shaders::Register("Highlight", 2000, {});
    // rim still refers to the earlier shader object, while a lookup by name now gives the one
    // registered last, which has no properties.
    EXPECT_TRUE(rim.HasColor("_RimColor"));
    EXPECT_FALSE(Material("Fresh", Shaders::Find("Highlight")).HasColor("_RimColor"));
}

TEST_F(ShaderProperties, ContentDeclaresShadersAndCheckContentCatchesTheirFaults) {
    folder.Write("Resources/Shaders/Dissolve.asset.json", R"({"format": "asset/1", "type": "Shader", "fields": {
        "name": "Squadfall/Dissolve", "renderQueue": 2450,
        "floats": [{"name": "_Dissolve", "value": 0}, {"name": "_EdgeWidth", "value": 0.05}],
        "colors": [{"name": "_EdgeColor", "value": [1, 0.5, 0, 1]}], "textures": ["_NoiseTex"]}})");
    // Contains two separate faults: an empty name, and _Rim declared both as a float and as a
    // colour. Names must be unique across kinds, and the colour is the one reported, as the second
    // declaration.
    folder.Write("Resources/Shaders/Twice.asset.json", R"({"format": "asset/1", "type": "Shader", "fields": {
        "name": "", "floats": [{"name": "_Rim", "value": 0}], "colors": [{"name": "_Rim", "value": [1, 1, 1]}]}})");
    const Ref<ShaderAsset> asset = Builtin::Load<ShaderAsset>("Shaders/Dissolve");
    ASSERT_TRUE(asset);
    const std::shared_ptr<const Shader> shader = asset->Shared();
    // Lookup uses the "name" field and not the file's path, and is tried only after the asset has
    // been loaded and its shader requested.
    EXPECT_EQ(Shaders::Find("Squadfall/Dissolve"), shader) << "its first use registers it";
    EXPECT_EQ(shader->renderQueue, 2450);
    Material m("Burn", shader);
    EXPECT_FLOAT_EQ(m.GetFloat("_EdgeWidth"), 0.05f);
    EXPECT_EQ(m.GetColor("_EdgeColor"), (Color{1, 0.5f, 0, 1}));
    EXPECT_TRUE(m.HasProperty("_NoiseTex"));

    // The errors are joined into one text so that a failed check prints the whole report. The
    // valid Dissolve file must not appear in it at all.
    const ContentCheckReport report = CheckContent(folder.Root());
    std::string all;
    for (const ContentError& e : report.errors) all += e.Text() + "\n";
    EXPECT_NE(all.find("Twice.asset.json: fields.name: a shader needs a name"), std::string::npos) << all;
    EXPECT_NE(all.find("Twice.asset.json: fields.colors[0]: \"_Rim\" is declared twice"), std::string::npos) << all;
    EXPECT_EQ(all.find("Dissolve.asset.json"), std::string::npos) << all;
}

}  // namespace
}  // namespace engine
