/*
 * Stores friendships as one row per pair of users and builds the lists shown to players. Ordered
 * gives each pair a fixed order, so FindLink and StoreLink reach the same row whichever user comes
 * first, while requested_by keeps the direction that the order loses. IncomingRequests, Search and
 * Rows select the account columns in the same sequence, because AddAvatar reads them by position.
 */
#include "friends/FriendStore.h"

#include <algorithm>

namespace gameserver::friends {
namespace {

using storage::Statement;

// Puts the smaller id first: ("b7", "a3") and ("a3", "b7") both give ("a3", "b7"). Any code that
// looks up or stores a pair by user_a and user_b must go through this.
std::pair<std::string, std::string> Ordered(const std::string& a, const std::string& b) {
    return a < b ? std::pair{a, b} : std::pair{b, a};
}

// Reads four neighbouring columns starting at from, in the order type, image, frame, social id.
// Changing the column order of a query means changing it here as well.
void AddAvatar(Json& row, Statement& q, int from) {
    row["ProfileImageType"] = q.Int(from);
    row["ProfileImage"] = q.Text(from + 1);
    row["ProfileImageFrame"] = q.Text(from + 2);
    row["SocialId"] = q.Text(from + 3);
}

/// LIKE with the user's text taken literally.
std::string LikePattern(const std::string& text) {
    std::string out = "%";
    for (char c : text) {
        // The backslash is escaped too, as it is the escape character itself: 50%_a becomes
        // %50\%\_a%, which finds that exact text anywhere in a name.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

}  // namespace

std::optional<Link> FindLink(storage::Database& db, const std::string& a, const std::string& b) {
    const auto [x, y] = Ordered(a, b);
    Statement q(db, "SELECT status, requested_by FROM friendships WHERE user_a = ?1 AND user_b = ?2");
    q.Bind(1, x).Bind(2, y);
    if (!q.Step()) return std::nullopt;
    return Link{static_cast<FriendStatus>(q.Int(0)), q.Text(1)};
}

// Creates the pair's row or overwrites its status, requester and time. No earlier state is
// checked, so the caller decides which change of status is allowed.
void StoreLink(storage::Database& db, const std::string& a, const std::string& b, FriendStatus status,
               const std::string& requestedBy, std::int64_t now) {
    const auto [x, y] = Ordered(a, b);
    Statement q(db, "INSERT INTO friendships (user_a, user_b, status, requested_by, at) VALUES (?1, ?2, ?3, ?4, ?5) "
                    "ON CONFLICT (user_a, user_b) DO UPDATE SET status = ?3, requested_by = ?4, at = ?5");
    q.Bind(1, x).Bind(2, y).Bind(3, static_cast<int>(status)).Bind(4, requestedBy).Bind(5, now).Run();
}

bool AreFriends(storage::Database& db, const std::string& a, const std::string& b) {
    const auto link = FindLink(db, a, b);
    return link && link->status == FriendStatus::Accepted;
}

// The user can be on either side of the ordered pair, so the CASE picks the other one. The status
// is compared as a plain number, which ties this query to the FriendStatus values that StoreLink
// writes.
std::vector<std::string> FriendIds(storage::Database& db, const std::string& userId) {
    std::vector<std::string> out;
    Statement q(db, "SELECT CASE WHEN user_a = ?1 THEN user_b ELSE user_a END FROM friendships "
                    "WHERE (user_a = ?1 OR user_b = ?1) AND status = 1");
    q.Bind(1, userId);
    while (q.Step()) out.push_back(q.Text(0));
    return out;
}

Json IncomingRequests(storage::Database& db, const std::string& userId) {
    Json out = Json::array();
    {
        // Most players have none: this look-up needs no sort, the full query below does.
        Statement any(db,
                      "SELECT 1 FROM friendships WHERE (user_a = ?1 OR user_b = ?1) AND status = 0 "
                      "AND requested_by != ?1 LIMIT 1");
        any.Bind(1, userId);
        // This first query does not look at accounts, so a request from a deleted one gets past it
        // and is dropped by the join below.
        if (!any.Step()) return out;
    }
    // Ties in time keep the order of the pairs' rows, whatever index finds them.
    Statement q(db,
                "SELECT a.user_id, a.name, a.profile_image_type, a.profile_image, a.profile_frame, CASE WHEN a.login_type = 0 THEN '' ELSE a.social_id END "
                "FROM friendships f JOIN accounts a ON a.user_id = f.requested_by "
                "WHERE (f.user_a = ?1 OR f.user_b = ?1) AND f.status = 0 AND f.requested_by != ?1 "
                "AND a.deleted_at IS NULL ORDER BY f.at DESC, f.rowid LIMIT 50");
    q.Bind(1, userId);
    while (q.Step()) {
        Json row = Json::object();
        row["UserId"] = q.Text(0);
        row["Name"] = q.Text(1);
        AddAvatar(row, q, 2);
        out.push_back(std::move(row));
    }
    return out;
}

// Finds up to 30 other accounts by part of their name and adds how each stands with the searching
// user, from that user's point of view.
Json Search(storage::Database& db, const std::string& userId, const std::string& text) {
    Json out = Json::array();
    Statement q(db,
                "SELECT user_id, name, profile_image_type, profile_image, profile_frame, CASE WHEN login_type = 0 THEN '' ELSE social_id END FROM accounts "
                "WHERE deleted_at IS NULL AND user_id != ?1 AND name LIKE ?2 ESCAPE '\\' "
                "ORDER BY name, user_id LIMIT 30");
    q.Bind(1, userId).Bind(2, LikePattern(text));
    while (q.Step()) {
        Json row = Json::object();
        const std::string other = q.Text(0);
        row["UserId"] = other;
        row["Name"] = q.Text(1);
        FriendStatus seen = FriendStatus::None;
        // Runs a query of its own for each row found, so the limit of 30 also bounds these
        // look-ups.
        if (const auto link = FindLink(db, userId, other)) {
            switch (link->status) {
            case FriendStatus::Accepted:
            case FriendStatus::Blocked:
                // Accepted and Blocked show the same to both sides, whoever is stored as the
                // requester.
                seen = link->status;
                break;
            case FriendStatus::Requested:
                // A request from the other side shows as None: sending one accepts both.
                seen = link->requestedBy == userId ? FriendStatus::Requested : FriendStatus::None;
                break;
            case FriendStatus::Declined:
                // A decline is visible only to the user stored in requestedBy; the other side sees
                // None.
                seen = link->requestedBy == userId ? FriendStatus::Declined : FriendStatus::None;
                break;
            case FriendStatus::None:
                break;
            }
        }
        row["UserFriendStatus"] = static_cast<int>(seen);
        AddAvatar(row, q, 2);
        out.push_back(std::move(row));
    }
    return out;
}

// Returns the rows in the order of ids, and an id given twice appears twice.
Json Rows(storage::Database& db, const std::vector<std::string>& ids) {
    Json out = Json::array();
    Statement q(db, "SELECT user_id, name, profile_image_type, profile_image, profile_frame, CASE WHEN login_type = 0 THEN '' ELSE social_id END FROM accounts "
                    "WHERE user_id = ?1 AND deleted_at IS NULL");
    for (const std::string& id : ids) {
        // The one prepared statement is reused for all ids and must be reset before a new id can
        // be bound.
        q.Reset();
        q.Bind(1, id);
        // Unknown and deleted accounts are left out, so the result can be shorter than ids and
        // must not be matched to it by index.
        if (!q.Step()) continue;
        Json row = Json::object();
        row["UserId"] = q.Text(0);
        row["Name"] = q.Text(1);
        AddAvatar(row, q, 2);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace gameserver::friends
