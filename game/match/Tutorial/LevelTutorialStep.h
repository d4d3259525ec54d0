#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <string>
#include <vector>

namespace game {

/// One step of the tutorial: its message (typed out, with an optional voice line) and what the
/// scene binds to its start and end; an automatic step goes on by itself after `autoHide`.
struct LevelTutorialStep {
    std::string message;
    engine::Ref<engine::AudioClipAsset> messageClip;
    float startDelay = 0.0f;
    engine::ContentEvent<> onStart;
    engine::ContentEvent<> onEnd;
    bool isAutoNext = false;
    float autoHide = 0.0f;
    std::vector<engine::Ref<engine::SceneObject>> parentObjects;

    void Serialize(engine::Archive& a) {
        a.Field("message", message);
        a.Field("messageClip", messageClip);
        a.Field("startDelay", startDelay);
        a.Field("onStart", onStart);
        a.Field("onEnd", onEnd);
        a.Field("isAutoNext", isAutoNext);
        a.Field("autoHide", autoHide);
        a.Field("parentObjects", parentObjects);
    }
};

}  // namespace game
