#pragma once

#include <game/hud/CoustomButton.h>

#include <base/Json.h>
#include <base/Status.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// The touch-control layout as stored under the plain preference "ButtonsData".
struct CoustomizeButtons {
    static constexpr std::string_view PreferenceKey = "ButtonsData";

    std::vector<CoustomButton> CoustomButtonData;

    [[nodiscard]] base::Json ToJson() const;
    [[nodiscard]] static base::Result<CoustomizeButtons> FromJson(const base::Json& value);
    /// The first entry named `name`; null without one.
    [[nodiscard]] const CoustomButton* Find(std::string_view name) const;

    /// The stored layout; none when nothing is stored, or, with a logged error, when what is
    /// stored is damaged or not a layout (then it counts as absent).
    [[nodiscard]] static std::optional<CoustomizeButtons> Load();
    /// Writes the layout to the preference.
    void Store() const;
};

}  // namespace game
