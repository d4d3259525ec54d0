#include <game/core/GameManager.h>

#include <game/server/ServerManager/ServerManager.h>

#include <memory>

namespace game {

const SecureEncryptor::Iv& GameManager::IV() {
    thread_local const SecureEncryptor::Iv iv{};
    return iv;
}

const SecureEncryptor& GameManager::MyEncryptor() {
    thread_local const std::unique_ptr<SecureEncryptor> encryptor = std::make_unique<SecureEncryptor>(
        ServerManager::serverManager().currentServer().GetEncryptionKey(), IV());
    return *encryptor;
}

}  // namespace game
