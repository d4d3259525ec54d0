#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

/// The humanoid bones a rig maps to transforms under a character's object. Content names
/// them by the text `HumanBoneName` gives ("Hips", "LeftUpperArm", ...).
enum class HumanBone : std::uint8_t {
    Hips,
    Spine,
    Chest,
    Neck,
    Head,
    LeftShoulder,
    LeftUpperArm,
    LeftLowerArm,
    LeftHand,
    LeftMiddleProximal,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    RightShoulder,
    RightUpperArm,
    RightLowerArm,
    RightHand,
    RightMiddleProximal,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
};

inline constexpr std::size_t kHumanBoneCount = 21;

[[nodiscard]] std::string_view HumanBoneName(HumanBone bone) noexcept;
/// The bone of that exact name; none for anything else.
[[nodiscard]] std::optional<HumanBone> ParseHumanBone(std::string_view name) noexcept;

}  // namespace engine
