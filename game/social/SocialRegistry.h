#pragma once

namespace game {

/// Registers the friends, chat and custom room components by name for content.
void RegisterSocialTypes();

}  // namespace game
