#pragma once

#include <engine/content/Archive.h>

#include <string>

namespace game {

/// Events of one emote on a character: raised when the emote state of that name is entered
/// and left. Only the first record of a name fires.
struct EmoteEventInfo {
    std::string emoteAnimName;
    engine::ContentEvent<> onAnimStart;
    engine::ContentEvent<> onAnimEnd;

    void Serialize(engine::Archive& a) {
        a.Field("emoteAnimName", emoteAnimName);
        a.Field("onAnimStart", onAnimStart);
        a.Field("onAnimEnd", onAnimEnd);
    }
};

}  // namespace game
