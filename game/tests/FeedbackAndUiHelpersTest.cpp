/*
 * Exercises sound effects, colour and slider tweens, texture operations and the screen rectangle
 * of a UI element. Tests that need a running engine go through AsEngineClient and move time on by
 * calling Advance in steps of 0.02 seconds. Each loop runs longer than the sound or tween it waits
 * for, so the checks after it see the finished state. The texture test works on pixels in memory
 * and needs no client.
 */
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>

#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/platform/Display.h>
#include <engine/core/Transform.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/Sound.h>
#include <engine/anim/Tweens.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include "TestClient.h"

#include <gtest/gtest.h>

using game::ExtentionMethods;
using game::GameManager;
namespace gt = game::test;

namespace {

// The client is created inside the RunClient callback, so it is destroyed before the content and
// the data folder it was started with.
void AsEngineClient(const std::function<void(engine::Client&)>& body) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [&] {
        engine::Client client;
        body(client);
    });
}

}  // namespace

TEST(Feedback, SoundEffectsFollowTheirSwitch) {
    AsEngineClient([](engine::Client& client) {
        // The clip lasts half a second; the 40 steps of 0.02 further down make 0.8 seconds and so
        // outlast it.
        auto clip = std::make_shared<engine::SoundClip>(engine::SoundClip{"Click", 0.5f});
        engine::SoundSystem& sound = engine::SoundSystem::Current();
        {
            base::LogCapture capture;
            // A missing clip is logged and nothing is played, which the count of one play below
            // confirms.
            GameManager::PlaySFXSound(nullptr, 1.0f);
            EXPECT_TRUE(capture.Contains("Audioclip null"));
        }
        GameManager::PlaySFXSound(clip, 0.7f);
        ASSERT_EQ(sound.Plays().size(), 1u);
        EXPECT_EQ(sound.Plays()[0].clip, "Click");
        EXPECT_FLOAT_EQ(sound.Plays()[0].volume, 0.7f);
        // The plain call records no position, unlike PlaySFXSoundAtPos below.
        EXPECT_FALSE(sound.Plays()[0].position.has_value());
        EXPECT_TRUE(engine::FindObject("One shot audio"));
        for (int i = 0; i < 40; ++i) client.Advance(0.02);  // the temporary source goes after the clip
        EXPECT_FALSE(engine::FindObject("One shot audio", true));

        GameManager::PlaySFXSoundAtPos(clip, glm::vec3(1, 2, 3), 0.5f);
        ASSERT_EQ(sound.Plays().size(), 2u);
        EXPECT_EQ(sound.Plays()[1].position, glm::vec3(1, 2, 3));

        GameManager::isSfxEffects(false);
        base::LogCapture capture;
        // With the switch off even a null clip logs nothing, so the switch has to be tested before
        // the clip.
        GameManager::PlaySFXSound(nullptr, 1.0f);
        GameManager::PlaySFXSound(clip, 1.0f);
        GameManager::PlaySFXSoundAtPos(clip, glm::vec3(0), 1.0f);
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_EQ(sound.Plays().size(), 2u);
    });
}

TEST(UiHelpers, AlphaAndColourTweensKeepTheOtherChannels) {
    AsEngineClient([](engine::Client& client) {
        auto panel = engine::SceneObject::Create("Panel");
        auto background = panel->AddComponent<ui::Image>();
        background->SetColor({1, 0, 0, 1});
        auto label = engine::SceneObject::Create("Label", panel)->AddComponent<ui::Image>();
        label->SetColor({0, 1, 0, 0.5f});
        auto hidden = engine::SceneObject::Create("Hidden", panel);
        auto hiddenImage = hidden->AddComponent<ui::Image>();
        hidden->SetActive(false);

        // The last argument decides whether children are included. With false the label keeps its
        // alpha of 0.5.
        ExtentionMethods::SetUIAlpha(panel, 0.25f, false);
        EXPECT_FLOAT_EQ(background->GetColor().a, 0.25f);
        EXPECT_FLOAT_EQ(label->GetColor().a, 0.5f);
        ExtentionMethods::SetUIAlpha(panel, 0.8f, true);
        EXPECT_FLOAT_EQ(label->GetColor().a, 0.8f);
        EXPECT_FLOAT_EQ(label->GetColor().g, 1.0f);
        EXPECT_FLOAT_EQ(hiddenImage->GetColor().a, 1.0f);  // inactive graphics are left alone

        // Each helper starts its tween: the frames alone run it.
        auto fade = ExtentionMethods::UIAlphaTween(panel, 0.0f, 1.0f, true);
        ASSERT_TRUE(fade);
        // The returned handle must already be running; the caller does not have to start it.
        EXPECT_TRUE(engine::Tweens::Scheduler().IsRunning(*fade));
        // 60 steps make 1.2 seconds, past the tween's 1 second.
        for (int i = 0; i < 60; ++i) client.Advance(0.02);
        EXPECT_NEAR(background->GetColor().a, 0.0f, 1e-4f);
        EXPECT_NEAR(label->GetColor().a, 0.0f, 1e-4f);
        // A fade may touch alpha alone, so the red set at the start must still be there.
        EXPECT_FLOAT_EQ(background->GetColor().r, 1.0f);

        auto tint = ExtentionMethods::UIColorTween(panel, {0, 0, 1, 1}, 0.5f);
        ASSERT_TRUE(tint);
        for (int i = 0; i < 40; ++i) client.Advance(0.02);
        EXPECT_NEAR(background->GetColor().b, 1.0f, 1e-4f);

        auto empty = engine::SceneObject::Create("Empty");
        // An object without a graphic has nothing to animate, so callers get an empty result and
        // must check it before use.
        EXPECT_FALSE(ExtentionMethods::UIAlphaTween(empty, 0.0f, 1.0f, false));
        EXPECT_FALSE(ExtentionMethods::UIAlphaTween(empty, 0.0f, 1.0f, true));
        EXPECT_FALSE(ExtentionMethods::UIColorTween(empty, {}, 1.0f));
        // The alpha of the object's own graphic, without children.
        ExtentionMethods::UIAlphaTween(panel, 0.5f, 0.2f, false);
        // 0.4 seconds pass for a tween of 0.2.
        for (int i = 0; i < 20; ++i) client.Advance(0.02);
        EXPECT_NEAR(background->GetColor().a, 0.5f, 1e-4f);

        auto slider = engine::SceneObject::Create("Slider")->AddComponent<ui::Slider>();
        ExtentionMethods::SetValueWithAnim(slider, 1.0f, 0.5f);
        for (int i = 0; i < 40; ++i) client.Advance(0.02);
        EXPECT_NEAR(slider->Value(), 1.0f, 1e-4f);
    });
}

TEST(TextureHelpers, CropToSpriteAndBlend) {
    engine::Texture wide(200, 100);
    for (int x = 0; x < 200; ++x) {
        // Every pixel stores its column in red and its row in green, so a cropped pixel tells
        // where it came from. Column 199 still fits into 8 bits.
        for (int y = 0; y < 100; ++y) wide.SetPixel(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255});
    }
    // The shorter side, 100, sets the size, and the spare 100 columns are split evenly, 50 on each
    // side.
    const auto square = ExtentionMethods::CropCenterSqure(wide);
    ASSERT_EQ(square->Width(), 100);
    ASSERT_EQ(square->Height(), 100);
    EXPECT_EQ(square->GetPixel(0, 0).r, 50);    // columns 50 to 149
    EXPECT_EQ(square->GetPixel(99, 0).r, 149);
    EXPECT_EQ(square->GetPixel(0, 99).g, 99);

    // A null texture gives no sprite instead of failing.
    EXPECT_FALSE(ExtentionMethods::ToSprite(nullptr));
    const auto sprite = ExtentionMethods::ToSprite(square);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->pivot, glm::vec2(0.5f));
    EXPECT_EQ(sprite->rect, glm::vec4(0, 0, 100, 100));

    auto bottom = std::make_shared<engine::Texture>(2, 1);
    bottom->SetPixel(0, 0, {255, 0, 0, 255});
    bottom->SetPixel(1, 0, {0, 0, 0, 0});
    auto top = std::make_shared<engine::Texture>(2, 1);
    // An alpha of 128 is 128 / 255, about 0.502. The blue layer therefore adds 128, and the red
    // below keeps 255 * 0.498 = 127.
    top->SetPixel(0, 0, {0, 0, 255, 128});
    top->SetPixel(1, 0, {0, 0, 0, 0});
    const std::shared_ptr<engine::Texture> layers[] = {bottom, top};
    const auto blended = ExtentionMethods::AlphaBlend(layers);
    // The caller's first texture is changed by the blend, so it must not be one that is still
    // needed in its old state.
    EXPECT_EQ(blended, bottom);  // written into the first layer
    const engine::Color32 mixed = blended->GetPixel(0, 0);
    EXPECT_EQ(mixed.a, 255);
    EXPECT_NEAR(mixed.r, 127, 1);
    EXPECT_NEAR(mixed.b, 128, 1);
    EXPECT_EQ(blended->GetPixel(1, 0), (engine::Color32{0, 0, 0, 0}));  // both clear: stays clear
    // With a single layer there is nothing to blend and the same texture comes back.
    const std::shared_ptr<engine::Texture> single[] = {top};
    EXPECT_EQ(ExtentionMethods::AlphaBlend(single), top);
}

TEST(UiHelpers, WorldRectCountsFromTheTopOfTheScreen) {
    AsEngineClient([](engine::Client&) {
        auto canvasObject = engine::SceneObject::Create("Canvas");
        canvasObject->AddComponent<ui::Canvas>();
        auto element = engine::SceneObject::Create("Button", canvasObject);
        auto rect = element->AddComponent<ui::Rect>();
        // Both anchors lie on the same point, so the size delta is the full size of the element
        // and does not depend on the canvas.
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        rect->SetSizeDelta({100, 40});
        rect->SetPivot({0.5f, 0.5f});
        element->GetTransform().SetPosition({300, 200, 0});
        // Scaling x by 2 turns the width of 100 into 200, while the height stays 40.
        element->GetTransform().SetLocalScale({2, 1, 1});
        const glm::vec4 box = ExtentionMethods::getWorldRect(rect);
        // The pivot is in the middle, so the left edge is 300 - 100 = 200.
        EXPECT_FLOAT_EQ(box.x, 300 - 200 * 0.5f);
        // World y grows upwards while the rectangle counts downwards, so the top edge is the
        // screen height minus the centre's 200 and half the height, 20.
        EXPECT_FLOAT_EQ(box.y, static_cast<float>(engine::Display::Height()) - 200 - 40 * 0.5f);
        EXPECT_FLOAT_EQ(box.z, 200);
        EXPECT_FLOAT_EQ(box.w, 40);
        // An empty reference gives a zero rectangle.
        EXPECT_EQ(ExtentionMethods::getWorldRect({}), glm::vec4(0));
    });
}
