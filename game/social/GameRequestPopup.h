#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
class AudioClipAsset;
class SceneObject;
class SoundSource;
class SpriteAsset;
}  // namespace engine
namespace ui {
class Button;
class Group;
class Label;
}  // namespace ui

namespace game {

class AnimPopup;
struct SocketEvent;

/// The popup that covers the screen from a match request until the level takes over: mode,
/// map and queue lines, a rotating hint, the host's cancel button, and, once a team match is
/// found or rejoined, the versus screen with both teams. One per run, on an object kept across
/// scenes: the first one created is `instance`.
class GameRequestPopup : public engine::Component {
public:
    static inline thread_local engine::Ref<GameRequestPopup> instance;

    engine::Ref<AnimPopup> gameRequestPopup;
    engine::Ref<ui::Button> gameRequestCancel;
    engine::Ref<ui::Label> GameModeTxt;
    engine::Ref<ui::Label> headerText;
    engine::Ref<ui::Label> infoText;
    engine::Ref<ui::Label> levelText;
    engine::Ref<ui::Label> welcomeWriteup;
    engine::Ref<ui::Label> welcomeMessage;
    engine::Ref<engine::SceneObject> MatchMakingLoading;
    engine::Ref<engine::SceneObject> welcomScreen;
    engine::Ref<engine::SceneObject> bgImageObject;
    engine::Ref<engine::SceneObject> team1Content;
    engine::Ref<engine::SceneObject> team2Content;
    engine::Ref<engine::SceneObject> vsImg;
    /// Player slots of the own (left) and the opponents' (right) column, at least five each.
    std::vector<engine::Ref<engine::SceneObject>> team1Objects;
    std::vector<engine::Ref<engine::SceneObject>> team2Objects;
    engine::Ref<engine::SpriteAsset> team1Sprite;
    engine::Ref<engine::SpriteAsset> team2Sprite;
    engine::Ref<engine::AudioClipAsset> MatchFoundClip;
    engine::Ref<engine::SoundSource> myAudioSource;
    engine::Ref<ui::Group> hintArea;
    engine::Ref<ui::Label> hintText;

    /// Opens the popup (texts by mode, cancel button shown and enabled as asked) or closes it.
    /// The status text is logged, not shown: the popup shows its fixed header instead.
    virtual void SetRequestGamePopup(bool isShowPopup, std::string_view msg = {}, bool showCancelRequest = false,
                                     bool cancelEnable = false);
    /// The queue line; the count does not change the text.
    void UpdatePlayerCountUI(std::int64_t count, bool isCustomRoom);
    /// "ON_UPDATE_GAME_REQUEST_GROUP" {"UserCount"}.
    virtual void OnUpdateGameRequestGroup(SocketEvent& event);
    /// The versus screen from the match records.
    void ShowMatchfoundScreen(const std::string& message);
    /// The cancel button.
    void OnCancleRequest();
    /// A hint every 11 s for the rest of the run.
    engine::Routine ShowHints();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;

private:
    bool primary_ = false;
};

}  // namespace game
