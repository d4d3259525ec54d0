#include <engine/sound/Sound.h>

#include <gtest/gtest.h>

#include <memory>

namespace engine {
namespace {

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { SoundSystem::Current().Reset(); }
    void TearDown() override { SoundSystem::Current().Reset(); }

    std::shared_ptr<const SoundClip> click_ = std::make_shared<const SoundClip>(SoundClip{"Click", 0.5f});
    std::shared_ptr<const SoundClip> music_ = std::make_shared<const SoundClip>(SoundClip{"Music", 2.0f});
};

TEST_F(SoundTest, SourcePlaysForTheClipsLengthAndIsRecorded) {
    SoundSourceState source(42);
    source.SetClip(music_);
    source.SetVolume(0.5f);
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    source.Advance(1.5f);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_FLOAT_EQ(source.Time(), 1.5f);
    source.Advance(0.5f);
    EXPECT_FALSE(source.IsPlaying());
    const auto plays = SoundSystem::Current().Plays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].clip, "Music");
    EXPECT_FLOAT_EQ(plays[0].volume, 0.5f);
    EXPECT_EQ(plays[0].source, 42u);
    EXPECT_FALSE(plays[0].oneShot);
}

TEST_F(SoundTest, LoopPauseStopAndMute) {
    SoundSourceState source;
    source.SetClip(music_);
    source.SetLoop(true);
    source.Play();
    source.Advance(5.0f);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_FLOAT_EQ(source.Time(), 1.0f);
    source.Pause();
    source.Advance(1.0f);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FLOAT_EQ(source.Time(), 1.0f);
    source.UnPause();
    EXPECT_TRUE(source.IsPlaying());
    source.Stop();
    EXPECT_FALSE(source.IsPlaying());
    source.SetMuted(true);
    source.Play();
    EXPECT_TRUE(source.IsPlaying());  // a muted source still plays, silently
    EXPECT_FLOAT_EQ(SoundSystem::Current().Plays().back().effectiveVolume, 0.0f);
    EXPECT_TRUE(SoundSystem::Current().Plays().back().loop);
}

TEST_F(SoundTest, OneShotsPlayBesideTheClip) {
    SoundSourceState source(7);
    source.SetVolume(0.8f);
    source.PlayOneShot(click_, 0.5f);
    source.PlayOneShot(nullptr);  // a missing clip is skipped
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(source.OneShotCount(), 1u);
    source.Advance(0.5f);
    EXPECT_EQ(source.OneShotCount(), 0u);
    ASSERT_EQ(SoundSystem::Current().Plays().size(), 1u);
    EXPECT_TRUE(SoundSystem::Current().Plays()[0].oneShot);
    EXPECT_FLOAT_EQ(SoundSystem::Current().Plays()[0].volume, 0.4f);
}

TEST_F(SoundTest, PositionalOneShotUsesATemporarySource) {
    SoundSystem& sound = SoundSystem::Current();
    sound.SetListenerVolume(0.5f);
    sound.PlayClipAtPoint(click_, {1, 2, 3}, 0.6f);
    EXPECT_EQ(sound.TemporaryCount(), 1u);
    ASSERT_EQ(sound.Plays().size(), 1u);
    EXPECT_EQ(sound.Plays()[0].position, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(sound.Plays()[0].effectiveVolume, 0.3f);
    sound.Advance(0.25f);
    EXPECT_EQ(sound.TemporaryCount(), 1u);
    sound.Advance(0.25f);
    EXPECT_EQ(sound.TemporaryCount(), 0u);
}

TEST_F(SoundTest, GlobalPauseHoldsEverySource) {
    SoundSystem& sound = SoundSystem::Current();
    SoundSourceState source;
    source.SetClip(click_);
    source.Play();
    sound.PlayClipAtPoint(click_, {0, 0, 0});
    sound.SetPaused(true);
    source.Advance(1.0f);
    sound.Advance(1.0f);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(sound.TemporaryCount(), 1u);
    sound.SetPaused(false);
    source.Advance(1.0f);
    sound.Advance(1.0f);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(sound.TemporaryCount(), 0u);
    sound.SetListenerVolume(3.0f);
    EXPECT_FLOAT_EQ(sound.ListenerVolume(), 1.0f);
}

TEST_F(SoundTest, PlayWithoutClipDoesNothing) {
    SoundSourceState source;
    source.Play();
    source.SetVolume(-1.0f);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FLOAT_EQ(source.Volume(), 0.0f);
    EXPECT_TRUE(SoundSystem::Current().Plays().empty());
}

}  // namespace
}  // namespace engine
