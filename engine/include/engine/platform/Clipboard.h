#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// The system clipboard of this client. Headless, its text is kept here and every copy is
/// recorded, so tests see what a player would paste.
class Clipboard final {
public:
    [[nodiscard]] static const std::string& Text();
    static void SetText(std::string_view text);
    /// Every text copied, oldest first.
    [[nodiscard]] static const std::vector<std::string>& Copies();
};

}  // namespace engine
