/*
 * Converts between bone values and their text names through one table indexed by the enum value.
 */
#include <engine/anim/HumanBone.h>

namespace engine {
namespace {

// The order must follow the enum, since a name's position is its bone's value. The assert below
// checks only that the last bone fits the count.
constexpr std::array<std::string_view, kHumanBoneCount> kNames = {
    "Hips",          "Spine",         "Chest",         "Neck",         "Head",
    "LeftShoulder",  "LeftUpperArm",  "LeftLowerArm",  "LeftHand",     "LeftMiddleProximal",
    "LeftUpperLeg",  "LeftLowerLeg",  "LeftFoot",      "RightShoulder", "RightUpperArm",
    "RightLowerArm", "RightHand",     "RightMiddleProximal", "RightUpperLeg", "RightLowerLeg",
    "RightFoot",
};
static_assert(static_cast<std::size_t>(HumanBone::RightFoot) + 1 == kHumanBoneCount);

}  // namespace

std::string_view HumanBoneName(HumanBone bone) noexcept {
    const auto i = static_cast<std::size_t>(bone);
    // A value outside the table gives an empty name.
    return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::optional<HumanBone> ParseHumanBone(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<HumanBone>(i);
    }
    return std::nullopt;
}

}  // namespace engine
