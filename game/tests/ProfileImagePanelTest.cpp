// The profile picture widget on the shipped catalogue and templates: which avatar and frame it
// places, the social picture, and the effect switch.
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/GameDataComponent.h>
#include <game/GameTypes.h>
#include <game/server/UI/ProfileImagePanel.h>

#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using game::ProfileImagePanel;
using game::ProfileImageType;
namespace gt = game::test;

namespace {

// Builds the smallest hierarchy the panel needs and wires its two fields by hand: Picture gets a
// Rect and an Image, Frame just a Rect, both under one root. The avatar copy is later counted
// among Picture's children and the frame copy among Frame's. The body runs inside the game client,
// after one frame.
void WithPanel(const std::function<void(engine::Client&, const engine::Ref<ProfileImagePanel>&)>& body) {
    gt::RunGameClient([&](engine::Client& client) {
        (void)engine::SceneObject::Create("GameData")->AddComponent<game::GameDataComponent>();
        const auto root = engine::SceneObject::Create("Panel");
        root->AddComponent<ui::Rect>();
        const auto picture = engine::SceneObject::Create("Picture", root);
        picture->AddComponent<ui::Rect>();
        const auto frame = engine::SceneObject::Create("Frame", root);
        const auto panel = root->AddComponent<ProfileImagePanel>();
        panel->profileImage = picture->AddComponent<ui::Image>();
        panel->profileFrameRect = frame->AddComponent<ui::Rect>();
        client.Advance(0.02);
        body(client, panel);
    });
}

// Gives the name of the object that owns the placed group, or "none" when the reference is empty
// or its owner is gone.
std::string Placed(const engine::Ref<game::ProfileEffectGroup>& group) {
    return group && group->Owner() ? group->Owner()->Name() : std::string("none");
}

// True only if the group lists at least one effect and each listed effect exists and is active
// itself. An empty list counts as off, so a true answer also proves that the template brought
// effects along.
bool EffectsOn(const engine::Ref<game::ProfileEffectGroup>& group) {
    bool on = !group->effectObjects.empty();
    for (const auto& effect : group->effectObjects) on = on && effect && effect->IsActiveSelf();
    return on;
}

}  // namespace

TEST(ProfileImagePanel, PlacesTheRecordsTemplatesOrTheFirstOnesAndTheSocialPictureReplacesTheAvatar) {
    WithPanel([](engine::Client& client, const engine::Ref<ProfileImagePanel>& panel) {
        struct Case {
            base::Json look;
            std::string avatar, frame;  // the copies' names; "none" for no avatar copy
            bool imageOn;
        };
        // Every case runs on the same panel, so each Setup must also clear what the previous one
        // placed; going from the third case to the fourth, the avatar copy has to disappear. The
        // type may come as a number or a name: 0 and "DefaultProfile" place an avatar, 1 and
        // "FBImage" show the picture. An unknown image or frame name falls back to the template
        // numbered 0, each independently of the other.
        const std::vector<Case> cases = {
            {{{"ProfileImageType", 0}, {"ProfileImage", "profileImage0"}, {"ProfileImageFrame", "no-such-frame"}, {"SocialId", ""}},
             "profileImage0(Clone)", "profileFrame0(Clone)", false},
            {{{"ProfileImageType", "DefaultProfile"}, {"ProfileImage", "profileImage2"}, {"ProfileImageFrame", "profileFrame2"}, {"SocialId", ""}},
             "profileImage2(Clone)", "profileFrame2(Clone)", false},
            {{{"ProfileImageType", 0}, {"ProfileImage", "no-such-image"}, {"ProfileImageFrame", "profileFrame1"}, {"SocialId", ""}},
             "profileImage0(Clone)", "profileFrame1(Clone)", false},
            {{{"ProfileImageType", "FBImage"}, {"ProfileImage", "profileImage2"}, {"ProfileImageFrame", "profileFrame1"}, {"SocialId", "42"}},
             "none", "profileFrame1(Clone)", true},
            {{{"ProfileImageType", 1}, {"ProfileImage", "profileImage2"}, {"ProfileImageFrame", "profileFrame1"}, {"SocialId", "42"}},
             "none", "profileFrame1(Clone)", true},
        };
        for (std::size_t i = 0; i < cases.size(); ++i) {
            panel->Setup(cases[i].look);
            client.Advance(0.02);  // replaced copies go at the end of the frame
            EXPECT_EQ(Placed(panel->profileImageGroup), cases[i].avatar) << "case " << i;
            EXPECT_EQ(Placed(panel->profileFrameGroup), cases[i].frame) << "case " << i;
            // The Image component is enabled just for the social picture; with an avatar copy in
            // place it has to be off.
            EXPECT_EQ(panel->profileImage->IsEnabled(), cases[i].imageOn) << "case " << i;
            // One copy of each at most: what was placed before is gone.
            EXPECT_EQ(panel->profileImage->Owner()->GetTransform().Children().size(), cases[i].avatar == "none" ? 0u : 1u)
                << "case " << i;
            // The frame has no "none" case: one copy is expected under the social picture too.
            EXPECT_EQ(panel->profileFrameRect->Owner()->GetTransform().Children().size(), 1u) << "case " << i;
        }
    });
}

TEST(ProfileImagePanel, TheEffectSwitchActsOnTheAvatarAndANewFrameKeepsItsTemplatesState) {
    WithPanel([](engine::Client& client, const engine::Ref<ProfileImagePanel>& panel) {
        for (const bool enable : {false, true}) {
            panel->enableProfileEffect = enable;
            panel->Setup(ProfileImageType::DefaultProfile, "profileImage1", "profileFrame1", "");
            client.Advance(0.02);
            // EffectsOn dereferences the group, so a missing copy has to end the test here.
            ASSERT_TRUE(panel->profileImageGroup);
            ASSERT_TRUE(panel->profileFrameGroup);
            EXPECT_EQ(EffectsOn(panel->profileImageGroup), enable);
            // Holds in the pass with the switch off as well: Setup applies the switch to the
            // avatar and leaves the new frame as its template has it.
            EXPECT_TRUE(EffectsOn(panel->profileFrameGroup));
        }
        // The loop's last pass ended with the frame's effects on, so the result below can only
        // come from the direct SetProfileEffect call, which does reach the frame.
        panel->enableProfileEffect = false;
        panel->SetProfileEffect();
        EXPECT_FALSE(EffectsOn(panel->profileFrameGroup));
    });
}
