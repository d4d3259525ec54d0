#include <game/lobby/Bonus/SetWorldMusic.h>

#include <game/lobby/UI/Core/UICoreLogic.h>
#include <game/multiplayer/Core/NetworkManager.h>

#include <engine/core/Random.h>

namespace game {

namespace {

/// The lobby controller among the session core's object and its children.
engine::Ref<UICoreLogic> CoreLogic() {
    if (!NetworkManager::networkManager) return {};
    return NetworkManager::networkManager->FindInChildren<UICoreLogic>(true);
}

}  // namespace

void SetWorldMusic::Serialize(engine::Archive& a) {
    a.Field("randomMusic", randomMusic);
    a.Field("volume", volume);
    a.Method("PlayWorldMusic", &SetWorldMusic::PlayWorldMusic);
}

void SetWorldMusic::PlayWorldMusic() {
    if (randomMusic.empty()) return;
    StartRoutine(Play());
}

engine::Routine SetWorldMusic::Play() {
    // Named before the wait: gcc 12 loses a lambda built inside co_await.
    engine::Until wait11([] { return static_cast<bool>(CoreLogic()); });
    co_await std::move(wait11);
    logic = CoreLogic();
    const auto pick = static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(randomMusic.size())));
    logic->SetMusicAudio(randomMusic[pick]);
    logic->SetMusicVolume(0);
    logic->SetFadeToVolume(volume);
    logic->FadeMusic(false);
    logic->PlayMusic();
}

}  // namespace game
