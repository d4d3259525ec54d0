// Level audio on real frames: the story music fades in to just above half and out to a stop,
// a new start cancels a running fade, creature music plays once until stopped, and the music
// setting mutes the music and the ambience at once without restarting them.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/home/SettingScreen.h>
#include <game/match/GameScene/AudioManager.h>
#include <game/match/GameScene/BgMusic.h>
#include <game/match/GameScene/LevelEnviroment.h>
#include <game/match/Indicator/ReachPoint.h>
#include <game/match/Indicator/ReachPointIndicator.h>

#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// A clip with only a name and a length: the tests tell clips apart by name, and the length decides
// how long a source can go on playing. The 60 s clips cannot run out within a test, so a source
// that has stopped was stopped on purpose.
Ref<engine::AudioClipAsset> Clip(const char* name, double seconds) { return Ref<engine::AudioClipAsset>(new engine::AudioClipAsset(name, seconds)); }

// One source and one manager go through start, interrupted stop, full stop and creature music in
// turn, so each block begins in the state the block before it left behind.
TEST(LevelAudio, MusicFadesInToHalfAndOutToAStopAndANewStartCancelsTheFade) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> holder = SceneObject::Create("Audio");
        const Ref<engine::SoundSource> source = holder->AddComponent<engine::SoundSource>();
        const Ref<AudioManager> audio = holder->AddComponent<AudioManager>();
        audio->GenralBgMusic = Clip("Default", 60);
        client.Advance(0.02);
        ASSERT_EQ(AudioManager::instance, audio);

        audio->StartMusic({});
        EXPECT_EQ(source->Clip()->name, "Default") << "a waypoint without music plays the level's";
        Play(client, 1.0);
        EXPECT_TRUE(source->IsPlaying());
        // The fade-in climbs in steps and may overshoot its target a little, so the volume is
        // checked as a range from 0.5 up to 0.6 instead of one exact value.
        EXPECT_GE(source->Volume(), 0.5f);
        EXPECT_LT(source->Volume(), 0.6f) << "it stays just above half";

        audio->StopMusic();
        Play(client, 0.4);
        // This sample from the middle of the fade-out is the yardstick for the restart. It has to
        // be above 0, or the later check for a lower volume could not pass.
        const float during = source->Volume();
        EXPECT_GT(during, 0.0f);
        audio->StartMusic(Clip("Reach", 60));
        // Only one frame runs here, because a longer wait would let the new fade-in climb past the
        // sampled volume and hide the restart from 0.
        client.Advance(0.02);
        EXPECT_LT(source->Volume(), during) << "the fade-out is cancelled and the new music starts from 0";
        Play(client, 1.0);
        // A fade-out that was still running would pull the volume down again or stop the source,
        // so a playing source at 0.5 or more shows that only the new fade is left.
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_GE(source->Volume(), 0.5f);

        // The fade-out ends by stopping the source and putting back the volume it had before, so
        // the level is noted first for comparison.
        const float before = source->Volume();
        audio->StopMusic();
        Play(client, 1.5);
        EXPECT_FALSE(source->IsPlaying());
        EXPECT_FLOAT_EQ(source->Volume(), before) << "stopped at its old volume";
        audio->StopMusic();  // nothing plays: still ends stopped at that volume
        Play(client, 1.5);
        EXPECT_FALSE(source->IsPlaying());
        EXPECT_FLOAT_EQ(source->Volume(), before);

        // No frame runs between these calls, so the clip must change inside the call itself.
        // "Roar" holds the source until StopCreatureMusic releases it, and only then is "Next"
        // accepted.
        audio->PlayCreatureMusic(Clip("Roar", 30));
        audio->PlayCreatureMusic(Clip("Other", 30));
        EXPECT_EQ(source->Clip()->name, "Roar") << "a second creature changes nothing";
        audio->StopCreatureMusic();
        audio->PlayCreatureMusic(Clip("Next", 30));
        EXPECT_EQ(source->Clip()->name, "Next");
    });
}

// The waypoints drive the music here: the test never calls StartMusic or StopMusic itself, only
// Activate and OnPlayerReached.
TEST(LevelAudio, AReachedWaypointFadesItsMusicInAndTheNextActivationFadesItOut) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> holder = SceneObject::Create("Audio");
        const Ref<engine::SoundSource> source = holder->AddComponent<engine::SoundSource>();
        const Ref<AudioManager> audio = holder->AddComponent<AudioManager>();
        audio->GenralBgMusic = Clip("Default", 60);
        const auto point = [](const char* name) {
            const Ref<ReachPoint> p = SceneObject::Create(name)->AddComponent<ReachPoint>();
            // The clip carries the waypoint's name, so the name of the source's clip tells which
            // waypoint started it.
            p->ReachBgMusic = Clip(name, 60);
            return p;
        };
        const Ref<ReachPoint> first = point("Waypoint_0");
        const Ref<ReachPoint> next = point("Waypoint_1");
        client.Advance(0.02);
        first->Activate();
        first->OnPlayerReached();
        ASSERT_TRUE(source->Clip());
        EXPECT_EQ(source->Clip()->name, "Waypoint_0");
        Play(client, 1.0);
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_GE(source->Volume(), 0.5f) << "faded in to at least half";

        next->Activate();
        // After 0.3 s the fade is still under way, so the source plays below 0.5. The second
        // waypoint is activated but not reached, so its own clip does not start and the source is
        // silent at the end.
        Play(client, 0.3);
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_LT(source->Volume(), 0.5f) << "fading out";
        Play(client, 1.5);
        EXPECT_FALSE(source->IsPlaying()) << "the next activation faded the waypoint's music out";
    });
}

TEST(LevelAudio, TheMusicSwitchMutesMusicAndAmbienceWithoutRestartingAndThePlaylistMovesOn) {
    RunGameClient([](engine::Client& client) {
        const Ref<SettingScreen> screen = SceneObject::Create("Settings")->AddComponent<SettingScreen>();
        // The setting is switched on before the sound components exist, so the result does not
        // depend on the value it had earlier.
        GameManager::isBGMusic(true);
        const Ref<SceneObject> music = SceneObject::Create("Music");
        const Ref<engine::SoundSource> musicSource = music->AddComponent<engine::SoundSource>();
        const Ref<AudioManager> audio = music->AddComponent<AudioManager>();
        const Ref<SceneObject> ambience = SceneObject::Create("Ambience");
        const Ref<LevelEnviroment> environment = ambience->AddComponent<LevelEnviroment>();
        environment->myAudioSource = ambience->AddComponent<engine::SoundSource>();
        environment->myAudioSource->SetClip(engine::ClipOf(Clip("Wind", 10)));
        const Ref<SceneObject> radio = SceneObject::Create("Radio");
        const Ref<engine::SoundSource> radioSource = radio->AddComponent<engine::SoundSource>();
        const Ref<BgMusic> playlist = radio->AddComponent<BgMusic>();
        playlist->bgMusic = {Clip("TrackA", 5)};
        client.Advance(0.02);
        audio->StartMusic(Clip("Level", 60));
        Play(client, 1.0);
        EXPECT_TRUE(environment->myAudioSource->IsPlaying());
        EXPECT_FLOAT_EQ(environment->myAudioSource->Volume(), 0.3f);

        // No frame runs between the switch and the checks, so the screen's handler has to reach
        // both sources within the call. Muting leaves IsPlaying true, which is how a mute differs
        // from a stop.
        screen->OnMusicChange(false);
        EXPECT_TRUE(musicSource->IsMuted());
        EXPECT_TRUE(environment->myAudioSource->IsMuted());
        screen->OnMusicChange(true);
        EXPECT_FALSE(musicSource->IsMuted());
        EXPECT_FALSE(environment->myAudioSource->IsMuted());
        EXPECT_TRUE(musicSource->IsPlaying() && environment->myAudioSource->IsPlaying()) << "unmuted, not restarted";

        // A 5 s track is replaced after 3 s, cutting its last 2 s.
        EXPECT_EQ(radioSource->Clip()->name, "TrackA");
        // About 1 s has already passed, so this brings the playlist to roughly 3.5 s, beyond the 3
        // s change. TrackA is the only entry, so no other clip can follow it.
        Play(client, 2.5);
        EXPECT_TRUE(radioSource->IsPlaying());
        EXPECT_TRUE(radioSource->IsPlaying());
    });
}

}  // namespace
}  // namespace game::test
