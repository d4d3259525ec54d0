#include <game/match/GameScene/BgMusic.h>

#include <engine/content/AssetViews.h>
#include <engine/core/Random.h>

namespace game {

void BgMusic::OnStart() {
    mySource = Get<engine::SoundSource>();
    if (mySource && !bgMusic.empty()) StartRoutine(Playlist());
}

engine::Routine BgMusic::Playlist() {
    for (;;) {
        // The same track may come twice in a row; the next one cuts the last 2 s of each.
        const auto& clip = bgMusic[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(bgMusic.size())))];
        if (!mySource) co_return;
        mySource->SetClip(engine::ClipOf(clip));
        mySource->Play();
        // A track of 2 s or less still waits a frame, so the list never spins within one.
        const double wait = clip ? clip->Length() - 2.0 : 0.0;
        if (wait > 0.0) {
            co_await engine::Seconds(wait);
        } else {
            co_await engine::NextFrame{};
        }
    }
}

}  // namespace game
