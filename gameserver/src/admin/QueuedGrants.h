#pragma once

#include "storage/Database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gameserver::admin {

struct AppliedGrant {
    std::string userId;
};

/// Storage worker: marks this server alive for the admin command and applies the grants it
/// queued, each in its own transaction. Answers the users whose balance or items changed.
[[nodiscard]] std::vector<AppliedGrant> ApplyQueuedGrants(storage::Database& db, std::int64_t now);

}  // namespace gameserver::admin
