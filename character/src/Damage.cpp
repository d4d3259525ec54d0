/*
 * Lowers a hit's damage by a percentage and compares its type name without regard to letter case.
 */
#include <character/Damage.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kit {

void Damage::Reduce(float percent) {
    if (!std::isfinite(percent)) return;
    const float p = std::clamp(percent, 0.0f, 100.0f);
    const double left = static_cast<double>(damageValue) * (100.0 - p) / 100.0;
    // With damageValue 25 and 30 percent, left is 17.5 and lround, which rounds halves away from
    // zero, stores 18.
    damageValue = p >= 100.0f ? 0 : static_cast<std::int32_t>(std::lround(left));
}

bool Damage::IsType(std::string_view type) const noexcept {
    if (type.size() != damageType.size()) return false;
    for (std::size_t i = 0; i < type.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(type[i])) != std::tolower(static_cast<unsigned char>(damageType[i])))
            return false;
    }
    return true;
}

}  // namespace kit
