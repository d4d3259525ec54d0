// The sound-setting listeners: every audio owner registers an action that runs at once and after
// each switch of music or effects; the level music and a team map's sources follow them.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/home/SettingScreen.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/GameScene/MapSceneDetails.h>

#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Counts its calls. Other() does nothing and exists so that a second operation of the same object
// can be told apart from Heard().
class Listener final : public engine::Component {
public:
    int heard = 0;
    void Heard() { ++heard; }
    void Other() {}
};

// Takes one list through adding, switching, destroying an owner and removing, and checks its size
// and the call counts after each stage.
TEST(SettingScreen, ListenersRunAtOnceAndPerSwitchAndDestroyedOnesAreDropped) {
    RunGameClient([](engine::Client& client) {
        // A bare component without widgets is enough, as the listener list does not need them.
        const Ref<SettingScreen> screen = SceneObject::Create("Settings")->AddComponent<SettingScreen>();
        ASSERT_EQ(SettingScreen::instance, screen);
        const Ref<SettingScreen> later = SceneObject::Create("Settings2")->AddComponent<SettingScreen>();
        EXPECT_EQ(SettingScreen::instance, screen) << "a later copy does not take over";

        const Ref<Listener> a = SceneObject::Create("A")->AddComponent<Listener>();
        const Ref<Listener> gone = SceneObject::Create("B")->AddComponent<Listener>();
        const SoundSettingAction heardA{a, &Listener::Heard};
        screen->AddOnSoundSettingChange(heardA);
        EXPECT_EQ(a->heard, 1) << "registering runs the action at once";
        screen->AddOnSoundSettingChange(heardA);
        screen->AddOnSoundSettingChange({gone, &Listener::Heard});
        screen->AddOnSoundSettingChange({});
        // heardA counts twice and gone's action once; the same action added again is kept as a
        // second entry.
        EXPECT_EQ(screen->OnSoundSettingChangeList.size(), 3u) << "an empty action is ignored";

        // Reset so that the count below holds the calls of the switch alone, without those made on
        // registering.
        a->heard = 0;
        screen->OnMusicChange(false);
        EXPECT_FALSE(GameManager::isBGMusic());
        EXPECT_EQ(a->heard, 2) << "added twice, run twice";

        // An owner destroyed without removing its action never runs again and leaves the list.
        const int goneHeard = gone->heard;
        engine::DestroyNow(gone->Owner());
        client.Advance(0.02);
        screen->OnSfxChange(false);
        EXPECT_EQ(screen->OnSoundSettingChangeList.size(), 2u);

        // Removing is by object and operation: another operation of the same object is not it.
        screen->RemoveOnSoundSettingChange({a, &Listener::Other});
        EXPECT_EQ(screen->OnSoundSettingChangeList.size(), 2u);
        screen->RemoveOnSoundSettingChange(heardA);
        // Removing takes out one of two equal entries, so an owner that registered twice must also
        // remove twice. The next switch then calls it once.
        ASSERT_EQ(screen->OnSoundSettingChangeList.size(), 1u);
        a->heard = 0;
        screen->OnMusicChange(true);
        EXPECT_EQ(a->heard, 1);
        EXPECT_GE(goneHeard, 1);
        // OnSfxChange(false) above stored the effects as off, so they are switched on again before
        // the test ends.
        GameManager::isSfxEffects(true);
    });
}

// Joins a map, a level and the screen, and checks that one music switch mutes and unmutes the
// sources of both.
TEST(SettingScreen, TheTeamLevelsMusicAndEndEffectFollowTheMusicSwitch) {
    RunGameClient([](engine::Client& client) {
        const Ref<SettingScreen> screen = SceneObject::Create("Settings")->AddComponent<SettingScreen>();
        // Music starts on, so the muting checked below is the work of the switch.
        GameManager::isBGMusic(true);
        GameManager::currentGameMode(GameMode::DeathMatch);
        const Ref<SceneObject> cameraObject = SceneObject::Create("Main Camera");
        (void)cameraObject->AddComponent<engine::Camera>();
        // The tag is defined before it is given to the camera, which is where the map's music is
        // expected to play.
        engine::Tags::Current().Define("MainCamera");
        cameraObject->SetTag("MainCamera");
        const Ref<MapSceneDetails> map = SceneObject::Create("Map")->AddComponent<MapSceneDetails>();
        map->gameEndEffectAudioSource = SceneObject::Create("EndEffect")->AddComponent<engine::SoundSource>();
        const Ref<LevelManagerDeathMatch> level = SceneObject::Create("Level")->AddComponent<LevelManagerDeathMatch>();
        client.Advance(0.02);
        // The map is set up before the level starts its music, so the level can take over the
        // map's source instead of having one of its own.
        map->setupSceneDetails();
        level->StartGameBgMusic();
        ASSERT_TRUE(level->BGMusicSource);
        EXPECT_EQ(level->BGMusicSource, map->BGMusicSource) << "the map's music already plays on the main camera";

        screen->OnMusicChange(false);
        EXPECT_TRUE(level->BGMusicSource->IsMuted());
        // The end effect follows the music switch, not the one for effects.
        EXPECT_TRUE(map->gameEndEffectAudioSource->IsMuted());
        screen->OnMusicChange(true);
        EXPECT_FALSE(map->BGMusicSource->IsMuted());
        EXPECT_FALSE(map->gameEndEffectAudioSource->IsMuted());

        // Gone with their scene: the list forgets them.
        engine::DestroyNow(level->Owner());
        engine::DestroyNow(map->Owner());
        screen->InvokeSoundSettingChange();
        // An empty list means that the level and the map were the only owners registered here, and
        // that a single pass drops both.
        EXPECT_TRUE(screen->OnSoundSettingChangeList.empty());
    });
}

}  // namespace
}  // namespace game::test
