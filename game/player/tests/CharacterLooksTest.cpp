// A character's material looks (normal, dissolving, highlighted) on the render data model, and
// its emotes through the animator's state behaviours, on real frames.
#include <game/player/PlayerEmoteManager.h>
#include <game/player/PlayerShaderEffect.h>

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/render/Material.h>
#include <engine/render/ParticleSystem.h>
#include <engine/render/RenderComponents.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Checks which materials a character's renderers carry after each change of look, and what an
// emote does to its weapons, position and listeners. Character builds a small model whose
// renderers each stand for one case: plain, transparent, tagged as a weapon, and particles. Its
// tests call the effect, step the client's clock where a look takes time, and read the shared
// materials back. EmoteCharacter instead has state entries and exits handed to the manager
// directly and collects the raised events in one ordered list.
std::shared_ptr<engine::Material> MaterialOf(const std::string& name, float surface) {
    auto shader = engine::Shaders::Register("Lit", 2000, {{"_Surface", engine::ShaderPropertyKind::Float, {0, 0, 0, 0}}});
    auto m = std::make_shared<engine::Material>(name, shader);
    m->SetFloat("_Surface", surface);
    return m;
}

// Each renderer gets a material object of its own, so a shader or number read back from one
// renderer cannot be a change made through another.
Ref<engine::Renderer> RendererOn(const Ref<SceneObject>& parent, const std::string& name, float surface = 0.0f) {
    const Ref<SceneObject> o = SceneObject::Create(name, parent);
    const Ref<engine::Renderer> r = o->AddComponent<engine::Renderer>();
    r->SetSharedMaterials({MaterialOf(name + "Material", surface)});
    return r;
}

// Members are built in declaration order and destroyed in reverse, so the client exists before the
// first scene object is created and outlives the references. Keep the body ahead of the visor too:
// the dissolve test takes renderDatas[0] for the body's record.
struct Character {
    engine::Client client;
    Ref<SceneObject> root = SceneObject::Create("Player");
    Ref<engine::Renderer> body = RendererOn(root, "Body");
    Ref<engine::Renderer> visor = RendererOn(root, "Visor", 1.0f);  // a transparent surface
    Ref<engine::Renderer> gun = RendererOn(root, "Gun");
    Ref<engine::Renderer> sparks = RendererOn(root, "Sparks");
    Ref<PlayerShaderEffect> effect;

    Character() {
        // The tag must be defined before it is given out. It is what marks the gun as a weapon,
        // which the effect switches off and on as a whole instead of dissolving it.
        engine::Tags::Current().Define("Weapon");
        gun->Owner()->SetTag("Weapon");
        sparks->Owner()->AddComponent<engine::ParticleSystem>();
        const auto dissolve = engine::Shaders::Register(
            "Dissolve", 2450,
            {{"_EdgeWidth", engine::ShaderPropertyKind::Float, {}}, {"_EdgeColor", engine::ShaderPropertyKind::Color, {}},
             {"_Dissolve", engine::ShaderPropertyKind::Float, {}}});
        const auto highlight = engine::Shaders::Register(
            "Highlight", 2000,
            {{"_RimColor", engine::ShaderPropertyKind::Color, {}}, {"_RimStep", engine::ShaderPropertyKind::Float, {}},
             {"_RimStepSmooth", engine::ShaderPropertyKind::Float, {}}, {"_OutlineColor", engine::ShaderPropertyKind::Color, {}},
             {"_OutlineWidth", engine::ShaderPropertyKind::Float, {}}});
        effect = root->AddComponent<PlayerShaderEffect>();
        // The asset refers to the shader registered above by name, so the shader name and the
        // property names must stay the same in both places.
        effect->dissolveShader = engine::MakeRef<engine::ShaderAsset>();
        effect->dissolveShader->name = "Dissolve";
        effect->dissolveShader->floats = {{"_EdgeWidth", 0}, {"_Dissolve", 0}};
        effect->dissolveShader->colors = {{"_EdgeColor", {}}};
        effect->highLightShader = engine::MakeRef<engine::ShaderAsset>();
        effect->highLightShader->name = "Highlight";
        effect->highLightShader->floats = {{"_RimStep", 0}, {"_RimStepSmooth", 0}, {"_OutlineWidth", 0}};
        effect->highLightShader->colors = {{"_RimColor", {}}, {"_OutlineColor", {}}};
        (void)dissolve;
        (void)highlight;
        client.Advance(0.02);
    }
    // Steps whole frames of 0.05 s until the time is covered. Rounding in the running sum can add
    // one, so Run(0.5) is 10 or 11 frames; checks made after it need some tolerance or a wait
    // longer than the effect.
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) client.Advance(0.05);
    }
    static float DissolveOf(const Ref<engine::Renderer>& r) { return r->SharedMaterial()->GetFloat("_Dissolve"); }
    static std::string ShaderOf(const Ref<engine::Renderer>& r) { return r->SharedMaterial()->GetShader()->name; }
};

TEST(PlayerShaderEffect, ADissolveBurnsTheBodyAwayAndHidesWeaponsAtOnce) {
    Character c;
    c.effect->Dissolve(1.0f);
    ASSERT_EQ(c.effect->renderDatas.size(), 2u) << "body and visor; the weapon and the particles have none";
    EXPECT_EQ(Character::ShaderOf(c.body), "Dissolve");
    EXPECT_FLOAT_EQ(c.body->SharedMaterial()->GetFloat("_EdgeWidth"), 0.05f);
    EXPECT_FALSE(c.gun->IsEnabled()) << "a weapon disappears at once";
    EXPECT_EQ(Character::ShaderOf(c.sparks), "Lit");
    c.Run(0.5);
    // About half of a one-second dissolve has passed, so the value should be near 0.5. The margin
    // of 0.2 on either side absorbs the frame size and a possible extra frame.
    EXPECT_GT(Character::DissolveOf(c.body), 0.3f);
    EXPECT_LT(Character::DissolveOf(c.body), 0.7f);
    // Dissolving again restarts from 0.
    c.effect->Dissolve(1.0f);
    // No frame runs between the call and this check, so the fall from about 0.5 back to 0 has to
    // happen inside Dissolve() itself.
    EXPECT_FLOAT_EQ(Character::DissolveOf(c.body), 0.0f);
    c.Run(1.2);
    // The wait was 1.2 s for a dissolve of 1 s: the value stops at exactly 1 and does not run on
    // with the time.
    EXPECT_FLOAT_EQ(Character::DissolveOf(c.body), 1.0f);
    EXPECT_TRUE(c.effect->isDissolve);

    // Back to normal: the weapon shows at the start, the body's own materials at the end.
    c.effect->DissolveToNormal(0.5f);
    EXPECT_TRUE(c.gun->IsEnabled());
    EXPECT_EQ(Character::ShaderOf(c.body), "Dissolve");
    c.Run(0.7);
    EXPECT_EQ(Character::ShaderOf(c.body), "Lit");
    // Materials are held by shared pointer, so this compares identity: the renderer must get back
    // the very objects it started with, not copies that merely look the same.
    EXPECT_EQ(c.body->SharedMaterials(), c.effect->renderDatas[0].defaultMaterials);
    EXPECT_FALSE(c.effect->isDissolve);
}

TEST(PlayerShaderEffect, AHighlightKeepsTransparentSurfacesAndNewClothesJoinWithTheNumbers) {
    Character c;
    c.effect->highlightRimStep = 0.25f;
    c.effect->Highlight();
    EXPECT_EQ(Character::ShaderOf(c.body), "Highlight");
    EXPECT_FLOAT_EQ(c.body->SharedMaterial()->GetFloat("_RimStep"), 0.25f);
    EXPECT_EQ(c.body->SharedMaterial()->GetColor("_OutlineColor").r, 1.0f);
    EXPECT_EQ(Character::ShaderOf(c.visor), "Lit") << "a transparent surface keeps its own shader";
    // No dissolve has run here. The flag is also set for a highlight, so it tells that some effect
    // look is on, not which one.
    EXPECT_TRUE(c.effect->isDissolve);

    // A hat put on later gets its record at the next look change, with the current numbers.
    const Ref<engine::Renderer> hat = RendererOn(c.root, "Hat");
    c.effect->highlightOutlineWidth = 0.3f;
    c.effect->UpdateSetting();
    c.effect->Highlight();  // from a highlighted look: through the dissolve, ending highlighted
    c.Run(0.7);
    // The body and the visor had records already and the hat adds the third; the gun and the
    // sparks still have none.
    ASSERT_EQ(c.effect->renderDatas.size(), 3u);
    EXPECT_EQ(Character::ShaderOf(hat), "Highlight");
    EXPECT_FLOAT_EQ(hat->SharedMaterial()->GetFloat("_OutlineWidth"), 0.3f);
    EXPECT_FLOAT_EQ(c.body->SharedMaterial()->GetFloat("_OutlineWidth"), 0.3f);

    // A destroyed renderer's record goes; the normal look is immediate from a normal state.
    engine::DestroyNow(hat->Owner());
    // Clearing the flag by hand makes the effect take the current look for a normal one, so
    // Normal() switches directly. The checks below depend on that, as no frame runs before them.
    c.effect->isDissolve = false;
    c.effect->Normal();
    EXPECT_EQ(c.effect->renderDatas.size(), 2u);
    EXPECT_EQ(Character::ShaderOf(c.body), "Lit");
    EXPECT_FALSE(c.effect->isDissolve) << "normal is no effect look";
    c.effect->Normal();
    EXPECT_EQ(Character::ShaderOf(c.body), "Lit") << "a second normal runs no dissolve";
}

TEST(PlayerShaderEffect, TheLocalPlayersModelGoesOnTheOwnBodyLayerWithTheCataloguesNumbers) {
    Character c;
    // The layer is looked up by name, so it has to be defined before the setting is loaded. The
    // checks then expect its index, 9, on the body and also on the gun, although the gun has no
    // look record.
    engine::Layers::Current().Define(9, "MyPlayerBodyPart");
    c.effect->LoadGameDataSetting(true);
    EXPECT_TRUE(c.effect->overrideRendersLayerMask);
    EXPECT_EQ(c.body->Owner()->Layer(), 9);
    EXPECT_EQ(c.gun->Owner()->Layer(), 9);
    EXPECT_NE(c.sparks->Owner()->Layer(), 9);
}

// The listeners capture this object's address, so it must stay where it was built and not be
// copied or moved.
struct EmoteCharacter {
    std::vector<std::string> events;  // outlives the client
    engine::Client client;
    Ref<SceneObject> root = SceneObject::Create("Player");
    Ref<SceneObject> rifle = SceneObject::Create("Rifle", root);
    Ref<SceneObject> holster = SceneObject::Create("Holster", root);
    Ref<PlayerEmoteManager> emotes;
    Ref<engine::Animator> animator;

    EmoteCharacter() {
        emotes = root->AddComponent<PlayerEmoteManager>();
        emotes->weaponObjects = {rifle, holster};
        emotes->emoteEvents.resize(3);
        emotes->emoteEvents[0].emoteAnimName = "Wave";
        emotes->emoteEvents[1].emoteAnimName = "Dance";
        // Two records share the name "Dance" on purpose. Only the first may answer, so "second
        // dance start" must not turn up in the list.
        emotes->emoteEvents[2].emoteAnimName = "Dance";
        emotes->emoteEvents[0].onAnimStart.AddListener([this] { events.push_back("wave start"); });
        emotes->emoteEvents[1].onAnimStart.AddListener([this] { events.push_back("dance start"); });
        emotes->emoteEvents[1].onAnimEnd.AddListener([this] { events.push_back("dance end"); });
        emotes->emoteEvents[2].onAnimStart.AddListener([this] { events.push_back("second dance start"); });
        emotes->onEmoteAnimStart.AddListener([this] { events.push_back("start"); });
        emotes->onEmoteAnimEnd.AddListener([this] { events.push_back("end"); });
        client.Advance(0.02);
    }
};

TEST(PlayerEmoteManager, AnEmoteHidesTheWeaponsFiresTheFirstRecordAndPutsTheCharacterBack) {
    EmoteCharacter c;
    c.root->GetTransform().SetPosition({1, 0, 2});
    engine::AnimatorStateInfo dance;
    dance.name = "Dance";
    // The state callbacks are called directly, so no animation has to play and the test decides
    // exactly when the state begins and ends.
    c.emotes->OnStateEnter(dance);
    EXPECT_FALSE(c.rifle->IsActiveSelf());
    EXPECT_FALSE(c.holster->IsActiveSelf());
    EXPECT_EQ(c.emotes->lastPosition, glm::vec3(1, 0, 2));
    c.root->GetTransform().SetPosition({3, 0, 5});  // the animation moved the character
    engine::AnimatorStateInfo wave;
    wave.name = "Wave";
    c.emotes->OnStateExit(dance);  // interrupted: still shown again and put back
    EXPECT_TRUE(c.rifle->IsActiveSelf());
    EXPECT_EQ(c.root->GetTransform().Position(), glm::vec3(1, 0, 2));
    // The order matters as well as the content: on entry and on exit the manager's general event
    // comes before the record's own.
    EXPECT_EQ(c.events, (std::vector<std::string>{"start", "dance start", "end", "dance end"}));

    // A character without weapon objects emotes without error.
    c.emotes->weaponObjects.clear();
    c.events.clear();
    c.emotes->OnStateEnter(wave);
    c.emotes->OnStateExit(wave);
    EXPECT_EQ(c.events, (std::vector<std::string>{"start", "wave start", "end"}));
}

}  // namespace
}  // namespace game::test
