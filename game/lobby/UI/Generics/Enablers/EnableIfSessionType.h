#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <span>
#include <vector>

namespace game {

enum class SessionType : std::int32_t { Public = 0, Private = 1 };

/// Shows its targets while in a room of its session type ("RT") whose master status matches.
class EnableIfSessionType : public engine::Component {
public:
    bool isOwner = true;
    SessionType type = SessionType::Public;
    std::vector<engine::Ref<engine::SceneObject>> targets;

    virtual void SetIsActive(bool on);
    void Serialize(engine::Archive& a);

protected:
    void OnFixedStep() override;
};

}  // namespace game

template <>
struct engine::EnumNames<game::SessionType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "Public"}, {1, "Private"}};
        return entries;
    }
};
