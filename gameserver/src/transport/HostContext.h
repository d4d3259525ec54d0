#pragma once

#include "CpuPool.h"

#include <gameserver/GameServer.h>

#include <base/Executor.h>
#include <base/TextCipher.h>

#include <memory>
#include <string>

namespace gameserver::transport {

/// What the HTTP routes share: they run on the I/O thread and reach the core only by posting
/// to the logic thread, where `core` may be used.
struct HostContext {
    std::shared_ptr<base::Executor> logic;  ///< the logic thread
    std::shared_ptr<base::Executor> io;     ///< the I/O thread (file reads of the bundle store)
    std::shared_ptr<const base::TextCipher> cipher;
    /// Deciphers and parses request bodies, off the I/O and logic threads that serve everyone.
    std::shared_ptr<CpuPool> decode;
    std::shared_ptr<GameServer> core;        ///< logic thread only
    std::string bundlesDir;
};

}  // namespace gameserver::transport
