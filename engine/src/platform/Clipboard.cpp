/*
 * Keeps the clipboard as text in the thread's platform state, and adds each text set, repeats
 * included, to the history that Copies returns.
 */
#include <engine/platform/Clipboard.h>

#include "platform/PlatformState.h"

namespace engine {

const std::string& Clipboard::Text() { return detail::ThreadPlatform().clipboard; }

void Clipboard::SetText(std::string_view text) {
    detail::PlatformState& state = detail::ThreadPlatform();
    state.clipboard = std::string(text);
    state.clipboardCopies.push_back(state.clipboard);
}

const std::vector<std::string>& Clipboard::Copies() { return detail::ThreadPlatform().clipboardCopies; }

}  // namespace engine
