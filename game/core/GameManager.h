#pragma once

#include <game/core/SecureEncryptor.h>

namespace game {

/// The game's global state on this client: the cipher, the stored profile and settings, the
/// session and match values. Every field is per client thread.
class GameManager final {
public:
    GameManager() = delete;

    /// 16 zero bytes: the cipher's IV.
    [[nodiscard]] static const SecureEncryptor::Iv& IV();
    /// The app-wide cipher, keyed at its first use on this thread from the current server's
    /// key text; a later change of server does not re-key it.
    [[nodiscard]] static const SecureEncryptor& MyEncryptor();
};

}  // namespace game
