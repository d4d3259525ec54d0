/*
 * Checks clip playback on a clock that the tests move by hand with Client::Advance, so times are
 * exact and nothing waits. The first two tests build players in code and look at playing by name
 * and at the automatic start. The last one writes scenes to a content folder and compares the
 * checker's messages.
 */
#include "ContentTestSupport.h"

#include <engine/anim/AnimationPlayer.h>
#include <engine/content/CheckContent.h>
#include <engine/core/Clock.h>

using namespace contenttest;

namespace engine {
namespace {

TEST(AnimationPlayer, PlaysClipsByNameForTheirLengthOnGameTime) {
    Client client;
    auto card = SceneObject::Create("PlayerCard");
    auto player = card->AddComponent<AnimationPlayer>();
    player->AddClip({"SlideIn", 0.5f, false});
    player->AddClip({"SlideOut", 0.25f, false});
    player->AddClip({"Idle", 1.0f, true});
    EXPECT_EQ(player->GetClipCount(), 3);
    ASSERT_NE(player->GetClip("SlideOut"), nullptr);
    EXPECT_FLOAT_EQ(player->GetClip("SlideOut")->length, 0.25f);
    client.Advance(0.1);

    EXPECT_TRUE(player->Play("SlideIn"));
    EXPECT_TRUE(player->IsPlaying("SlideIn"));
    EXPECT_FALSE(player->IsPlaying("SlideOut"));
    // The scale stays at one half for the rest of the test, so a step of 0.1 is 0.05 s for the
    // player.
    client.GetClock().SetScale(0.5);
    for (int i = 0; i < 6; ++i) client.Advance(0.1);  // 0.3 s of game time
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_NEAR(player->Time(), 0.3f, 1e-4f);
    // Eleven steps make 0.55 s of game time, just past the 0.5 s length of SlideIn.
    for (int i = 0; i < 5; ++i) client.Advance(0.1);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->PlayingClip(), "");

    EXPECT_TRUE(player->Play("Idle"));
    // Thirty steps are 1.5 s of game time, longer than the 1 s clip, so a clip that did not loop
    // would have ended.
    for (int i = 0; i < 30; ++i) client.Advance(0.1);
    EXPECT_TRUE(player->IsPlaying("Idle"));  // loops until stopped
    player->Stop("SlideIn");                 // not the one playing
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_TRUE(player->Play("SlideOut"));   // one clip at a time
    EXPECT_FALSE(player->IsPlaying("Idle"));
    // Deactivating the object ends the clip that is running, with no call to Stop.
    card->SetActive(false);
    EXPECT_FALSE(player->IsPlaying());

    EXPECT_FALSE(player->Play("OpenList"));  // no such clip: nothing plays
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(player->Play());            // no default clip
}

TEST(AnimationPlayer, TheDefaultClipPlaysWhenItStarts) {
    Client client;
    auto list = SceneObject::Create("PlayerList");
    auto player = list->AddComponent<AnimationPlayer>();
    player->AddClip({"OpenList", 2.0f, false});
    // The default has to be named before the Advance below, which is where the player starts.
    player->clip = "OpenList";
    client.Advance(0.1);
    EXPECT_TRUE(player->IsPlaying("OpenList"));
    auto quiet = SceneObject::Create("Quiet")->AddComponent<AnimationPlayer>();
    quiet->AddClip({"OpenList", 2.0f, false});
    quiet->clip = "OpenList";
    // The same setup as above apart from this flag, so the flag alone accounts for the silence.
    quiet->playAutomatically = false;
    client.Advance(0.1);
    EXPECT_FALSE(quiet->IsPlaying());
}

TEST(AnimationPlayer, ContentClipsAreCheckedByName) {
    RegisterTypes();
    ContentFolder folder;
    // The first scene holds four separate mistakes: a default clip that does not exist, a repeated
    // name, a length of 0 and an empty name. They are expected in one report, so the check must go
    // on after the first.
    folder.Scene("Lobby", R"({"format": "scene/1", "objects": [{"id": "a", "components": [{"type": "AnimationPlayer",
        "fields": {"clip": "Open", "clips": [{"name": "SlideIn", "length": 0.5}, {"name": "SlideIn", "length": 0},
                                             {"name": "", "length": 1}]}}]}]})");
    folder.Scene("Fine", R"({"format": "scene/1", "objects": [{"id": "a", "components": [{"type": "AnimationPlayer",
        "fields": {"clip": "SlideIn", "clips": [{"name": "SlideIn", "length": 0.5, "loop": true}]}}]}]})");
    const ContentCheckReport report = CheckContent(folder.Root());
    std::string all;
    for (const ContentError& e : report.errors) all += e.Text() + "\n";
    // The messages give the place as a path of indexes counted from 0, so clips[1] is the second
    // SlideIn.
    const std::string at = "Lobby.scene.json: objects[0].components[0].fields.";
    EXPECT_NE(all.find(at + "clips[1].name: a second clip named \"SlideIn\""), std::string::npos) << all;
    EXPECT_NE(all.find(at + "clips[1].length: a clip lasts more than 0 seconds"), std::string::npos) << all;
    EXPECT_NE(all.find(at + "clips[2].name: a clip needs a name"), std::string::npos) << all;
    EXPECT_NE(all.find(at + "clip: no clip named \"Open\" in \"clips\""), std::string::npos) << all;
    // The valid scene must not appear at all, which guards against rules that are too strict.
    EXPECT_EQ(all.find("Fine.scene.json"), std::string::npos) << all;
}

}  // namespace
}  // namespace engine
