#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Ref.h>

#include <string>

namespace game {

/// The story text of one story level: typed out on the story screen, with an optional voice.
struct StoryStep {
    std::string levelName;
    /// May hold "<b>", "</b>" and "<br>".
    std::string message;
    /// Seconds per character.
    float textWaitTime = 0.01F;
    engine::Ref<engine::AudioClipAsset> stepAudio;
};

}  // namespace game

template <>
struct engine::RecordFields<game::StoryStep> {
    static void Serialize(engine::Archive& a, game::StoryStep& step) {
        a.Field("levelName", step.levelName);
        a.Field("message", step.message);
        a.Field("textWaitTime", step.textWaitTime);
        a.Field("stepAudio", step.stepAudio);
    }
};
