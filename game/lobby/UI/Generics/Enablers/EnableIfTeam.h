#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <span>
#include <string>
#include <vector>

namespace game {

/// Objects switched by call only; the team and check type are kept for the scene.
class EnableIfTeam : public engine::Component {
public:
    enum class ChangeType : std::int32_t { ForEveryone = 0, IfOwner = 1, IfNotOwner = 2 };
    ChangeType checkType = ChangeType::ForEveryone;
    std::string teamName;
    std::vector<engine::Ref<engine::SceneObject>> items;

    virtual void EnableItems(bool on);
    void Serialize(engine::Archive& a);
};

}  // namespace game

template <>
struct engine::EnumNames<game::EnableIfTeam::ChangeType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "ForEveryone"}, {1, "IfOwner"}, {2, "IfNotOwner"}};
        return entries;
    }
};
