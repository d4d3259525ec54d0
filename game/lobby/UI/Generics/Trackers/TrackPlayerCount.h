#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace game {

class UICoreLogic;

/// Shows the room's player count (or one team's), and fires its events when the whole room
/// reaches `reachPlayerCount` or falls below `fallBelowCount`, each once per crossing.
class TrackPlayerCount : public engine::Component {
public:
    std::vector<engine::Ref<ui::Label>> texts;
    std::string teamName;
    bool executeEventAtPlayerCount = false;
    bool useRoomOwnerShip = false;
    bool isOwner = false;
    int reachPlayerCount = 4;
    int fallBelowCount = 2;
    engine::ContentEvent<> ReachedPlayerCount, ReachedFallPlayerCount;
    engine::ContentEvent<int> OnCountChanged;
    engine::Ref<UICoreLogic> logic;
    bool _reachedCount = false;
    int _prevCount = 0;

    virtual void DisplayCount(int count);
    virtual void SetText(std::string text);
    virtual void EnableReachPlayerCountEvent(bool on);
    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnFrame() override;
};

}  // namespace game
