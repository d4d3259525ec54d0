/*
 * Cuts the given blank characters off both ends of a view without copying the text.
 */
#include <base/Text.h>

namespace base {

std::string_view Trim(std::string_view text, std::string_view blanks) noexcept {
    const std::size_t first = text.find_first_not_of(blanks);
    // Text made of blanks alone ends here, since substr would throw on npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace base
