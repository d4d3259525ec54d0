/*
 * Adds coins by calling admin::Grant on the data folder, bypassing server_; a failed grant is a
 * fatal failure.
 */
#include "ServerFixture.h"

#include <gameserver/Admin.h>

namespace gameserver::test {

void ServerFixture::GrantCoins(const std::string& userId, std::int64_t gold, std::int64_t space) {
    const auto result = admin::Grant(dir_.Path(), userId, gold, space, {}, "TestGrant");
    ASSERT_TRUE(result.ok) << result.output;
}

}  // namespace gameserver::test
