#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace gameserver {

using Json = nlohmann::ordered_json;

/// Application status codes of the contract; web replies still travel as HTTP 200.
namespace status {
inline constexpr std::int64_t Ok = 200;
inline constexpr std::int64_t NoAccount = 201;
inline constexpr std::int64_t BadRequest = 400;
inline constexpr std::int64_t Unauthorised = 401;
inline constexpr std::int64_t NotEnoughCoins = 402;
inline constexpr std::int64_t Forbidden = 403;
inline constexpr std::int64_t NotFound = 404;
inline constexpr std::int64_t Conflict = 409;
inline constexpr std::int64_t Gone = 410;
inline constexpr std::int64_t TooLarge = 413;
inline constexpr std::int64_t TooManyRequests = 429;
inline constexpr std::int64_t Internal = 500;
inline constexpr std::int64_t Maintenance = 503;
}  // namespace status

/// The decoded reply of one request: what the client reads as its ServiceResponse.
struct Reply {
    std::int64_t statusCode = status::Ok;
    std::string message;
    Json content = Json::object();

    [[nodiscard]] bool IsOk() const noexcept { return statusCode == status::Ok; }
    /// {"StatusCode", "Message", "Content"}: the object the envelope codec enciphers.
    [[nodiscard]] Json ToJson() const;

    [[nodiscard]] static Reply Success(std::string message = "Success", Json content = Json::object());
    [[nodiscard]] static Reply Failure(std::int64_t code, std::string message);
};

}  // namespace gameserver
