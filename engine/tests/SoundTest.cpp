/*
 * Steps sound sources and the shared SoundSystem by hand and checks what they play. Nothing moves
 * until a test calls Advance: a source's own Advance moves its clip, one-shots and delayed start,
 * while the system's Advance moves clips played at a point. Starts are logged as SoundPlay records
 * in the system, and the tests read volume, position, blend and delay back from that list. Because
 * the system is shared, its records, pause flag and listener volume carry over until Reset.
 */
#include <engine/sound/Sound.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>

namespace engine {
namespace {

class SoundTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps a pause or a listener volume set by one test from reaching the
    // next, whichever order they run in.
    void SetUp() override { SoundSystem::Current().Reset(); }
    void TearDown() override { SoundSystem::Current().Reset(); }

    // The second value is the clip's length in seconds. The steps below are chosen against these
    // 0.5 s and 2 s lengths.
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
    // 1.5 + 0.5 lands exactly on the 2 s length, so reaching the end already counts as finished.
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
    // One step may cover more than one loop: 5 s over a 2 s clip wraps twice and leaves 5 - 2 * 2
    // = 1 s.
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
    // Play ran twice in this test, so back() picks the muted start.
    EXPECT_FLOAT_EQ(SoundSystem::Current().Plays().back().effectiveVolume, 0.0f);
    EXPECT_TRUE(SoundSystem::Current().Plays().back().loop);
}

TEST_F(SoundTest, OneShotsPlayBesideTheClip) {
    SoundSourceState source(7);
    source.SetVolume(0.8f);
    // The one-shot's scale multiplies the source's volume: 0.8 * 0.5 = 0.4 is what the record
    // holds.
    source.PlayOneShot(click_, 0.5f);
    source.PlayOneShot(nullptr);  // a missing clip is skipped
    // IsPlaying follows the source's own clip; a running one-shot shows up in OneShotCount
    // instead.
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
    // The recorded effectiveVolume includes the listener: 0.6 * 0.5 = 0.3. The temporary source
    // goes away once the system has advanced the clip's 0.5 s, here in two halves.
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
    // Both steps are twice the clip's length, so the sounds would end here if any time got
    // through. A source held by the global pause still reports IsPlaying, whereas its own Pause
    // makes that false.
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
    // Volumes below zero are kept as 0.
    source.SetVolume(-1.0f);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FLOAT_EQ(source.Volume(), 0.0f);
    EXPECT_TRUE(SoundSystem::Current().Plays().empty());
}

TEST_F(SoundTest, SpatialBlendIsClampedAndRecordedWithEveryPlay) {
    SoundSourceState source(3);
    source.SetClip(music_);
    EXPECT_FLOAT_EQ(source.SpatialBlend(), 0.0f);
    // Pairs of the value set and the value kept, covering both ends of the 0 to 1 range.
    for (const auto& [asked, kept] : {std::pair{1.0f, 1.0f}, {0.25f, 0.25f}, {-2.0f, 0.0f}, {9.0f, 1.0f}}) {
        source.SetSpatialBlend(asked);
        EXPECT_FLOAT_EQ(source.SpatialBlend(), kept) << asked;
    }
    // NaN fails every ordered comparison, so a plain range check can let it through. The blend was
    // 1 just before, which shows that NaN is turned into 0 and not merely ignored.
    source.SetSpatialBlend(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(source.SpatialBlend(), 0.0f);
    source.SetSpatialBlend(1.0f);
    source.Play();
    source.PlayOneShot(click_);
    // This call takes no blend, yet its record says 1: a clip played at a point is fully spatial,
    // while a source starts at 0.
    SoundSystem::Current().PlayClipAtPoint(click_, {0, 0, 0});
    const auto plays = SoundSystem::Current().Plays();
    ASSERT_EQ(plays.size(), 3u);
    for (const SoundPlay& play : plays) EXPECT_FLOAT_EQ(play.spatialBlend, 1.0f) << play.clip;
}

TEST_F(SoundTest, DelayedPlayWaitsOnItsOwnClock) {
    struct Case {
        SoundDelayTime time;
        float unscaled;
        float scaled;
        int stepsToStart;
    };
    // Steps of 0.25 s real time under a time scale of 0.5: a 1 s wait takes 4 real steps or
    // 8 game-time steps.
    for (const Case& c : {Case{SoundDelayTime::Real, 0.25f, 0.125f, 4}, Case{SoundDelayTime::Scaled, 0.25f, 0.125f, 8}}) {
        // SetUp runs once for the whole test, so the second case needs its own reset for the count
        // of one play to hold.
        SoundSystem::Current().Reset();
        SoundSourceState source(9);
        source.SetClip(music_);
        source.PlayDelayed(1.0f, c.time);
        EXPECT_TRUE(source.IsWaitingToPlay());
        EXPECT_EQ(source.DelayTime(), c.time);
        EXPECT_FLOAT_EQ(source.DelayRemaining(), 1.0f);
        EXPECT_FALSE(source.IsPlaying());
        int steps = 0;
        // The limit of 20 turns a wait that never ends into a failed check instead of a hang.
        // Steps of 0.25 and 0.125 are exact in binary, so the step counts don't depend on
        // rounding.
        while (!source.IsPlaying() && steps < 20) {
            source.Advance(c.unscaled, c.scaled);
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsToStart);
        EXPECT_FALSE(source.IsWaitingToPlay());
        EXPECT_FLOAT_EQ(source.Time(), 0.0f);  // the clip starts when the wait ends
        ASSERT_EQ(SoundSystem::Current().Plays().size(), 1u);
        // The record keeps the delay that was asked for, although the remaining wait has run down
        // by then.
        EXPECT_FLOAT_EQ(SoundSystem::Current().Plays()[0].delay, 1.0f);
    }
}

TEST_F(SoundTest, DelayedPlayIsCancelledByStopPlayAndANewClipAndHeldByPause) {
    SoundSourceState source;
    source.SetClip(music_);
    source.PlayDelayed(0.5f, SoundDelayTime::Real);
    source.Stop();
    source.Advance(1.0f);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(SoundSystem::Current().Plays().empty());

    source.PlayDelayed(0.5f);
    source.SetClip(click_);
    source.Advance(1.0f);
    EXPECT_TRUE(SoundSystem::Current().Plays().empty());

    source.PlayDelayed(0.5f);
    source.Play();  // plays now; the wait is gone
    EXPECT_FALSE(source.IsWaitingToPlay());
    source.Advance(1.0f);
    // The single record is the immediate Play; a surviving wait would have added a second.
    EXPECT_EQ(SoundSystem::Current().Plays().size(), 1u);

    SoundSystem::Current().ClearPlays();
    source.PlayDelayed(0.5f);
    source.Pause();
    source.Advance(1.0f);
    EXPECT_FLOAT_EQ(source.DelayRemaining(), 0.5f);
    // The global pause goes on before the source's own pause comes off, so the wait is held
    // throughout and the full 0.5 s is still left.
    SoundSystem::Current().SetPaused(true);
    source.UnPause();
    source.Advance(1.0f);
    EXPECT_FLOAT_EQ(source.DelayRemaining(), 0.5f);
    SoundSystem::Current().SetPaused(false);
    source.Advance(0.5f);
    EXPECT_TRUE(source.IsPlaying());

    SoundSystem::Current().ClearPlays();
    source.PlayDelayed(0.0f);  // no wait: at once
    EXPECT_TRUE(source.IsPlaying());
    source.PlayDelayed(std::numeric_limits<float>::infinity());  // a bad delay is no delay
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(SoundSystem::Current().Plays().size(), 2u);
    SoundSourceState silent;
    silent.PlayDelayed(1.0f);  // no clip: nothing waits
    EXPECT_FALSE(silent.IsWaitingToPlay());
}

}  // namespace
}  // namespace engine
