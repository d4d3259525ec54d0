/*
 * Checks how the lists of installed content, stored as text, become sets of numbers on a player's
 * card. Each sample text is written to one row of a temporary database and read back through
 * LoadCard, so the storage and parsing steps are covered together.
 */
#include "accounts/AccountStore.h"
#include "play/Card.h"
#include "profile/Snapshot.h"
#include "storage/Database.h"

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace gameserver::play {
namespace {

TEST(Card, InstalledContentIsReadFromWhateverTextIsStored) {
    sf_test::TempFolder dir{"sf-card"};
    storage::Database db((dir / "card.db").string());
    storage::Migrate(db);
    // Numbers are kept without duplicates, so [3,1,2,1] gives 1, 2 and 3. Entries that are not
    // whole numbers are skipped one by one, but text that is not valid JSON, such as [1,], gives
    // an empty set rather than the part before the mistake.
    struct Case {
        const char* text;
        std::set<int> expected;
    };
    // The plain form the server writes, and everything else as the general JSON reading has it.
    const std::vector<Case> cases = {
        {"[]", {}},
        {"[2]", {2}},
        {"[3,1,2,1]", {1, 2, 3}},
        {"[999999999,0]", {0, 999999999}},
        {"[1000000000]", {1000000000}},
        {"[1, 2]", {1, 2}},
        {" [4]", {4}},
        {"[-1,4]", {-1, 4}},
        {"[1.5,2,\"3\",null]", {2}},
        {"[01]", {}},
        {"[1,]", {}},
        {"[,1]", {}},
        {"[1,,2]", {}},
        {"{}", {}},
        {"", {}},
        {"junk", {}},
    };
    accounts::Account account;
    account.userId = "1000000001";
    // All cases use the same user, so from the second one on the insert has to overwrite the
    // existing row instead of failing on the key.
    storage::Statement insert(db, "INSERT INTO installed_content (user_id, human_levels, team_maps, survival_maps) "
                                  "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (user_id) DO UPDATE SET "
                                  "human_levels = excluded.human_levels, team_maps = excluded.team_maps, "
                                  "survival_maps = excluded.survival_maps");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The prepared statement is reused and must be reset before new values are bound.
        insert.Reset();
        // The middle column always gets [7], which shows that bad text in its neighbours does not
        // affect it and that the columns are not mixed up.
        insert.Bind(1, account.userId).Bind(2, c.text).Bind(3, "[7]").Bind(4, c.text).Run();
        const PlayerCard card = LoadCard(db, account, Json::object(), profile::StoredSelection{});
        EXPECT_EQ(card.humanLevels, c.expected);
        EXPECT_EQ(card.teamMaps, std::set<int>{7});
        EXPECT_EQ(card.survivalMaps, c.expected);
    }
}

}  // namespace
}  // namespace gameserver::play
