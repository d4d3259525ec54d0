#pragma once

#include <engine/core/Routine.h>

#include <base/Json.h>

#include <functional>
#include <string>
#include <string_view>

namespace game {

class ServiceResponse;
enum class LoginType;

/// The sign-in requests the splash and the login scene share.
class SignIn final {
public:
    SignIn() = delete;

    /// The "auth/login" payload from the stored account: its login token (an older install's
    /// stored password is sent this once and removed from the device), or the password the
    /// player just typed, which is sent in its place and never stored.
    [[nodiscard]] static base::Json LoginPayload(std::string_view typedPassword = {});
    /// The "auth/register" payload for the stored profile, with a fresh default look; the
    /// password is the one just typed (empty for a guest) and is never stored.
    [[nodiscard]] static base::Json RegisterPayload(std::string_view password = {});
    /// The token a sign-in of the stored account sends: a guest's own, else the signed-in one.
    [[nodiscard]] static std::string StoredToken();
    /// Keeps the "LoginToken" of a successful sign-in reply of an account of `type`, in place of
    /// any password (a guest's also as the guest token), and gives it to the socket.
    static void KeepToken(const base::Json& content, LoginType type);
    /// Stores what a successful "auth/login" reply says of the account and reports the login.
    static void ApplyLogin(const base::Json& content);
    /// Stores the new account of a successful "auth/register" reply and applies the look sent.
    static void ApplyRegistration(const base::Json& content, const base::Json& sentLook);
    /// A guest name: "Guest" + six digits, never the current name.
    [[nodiscard]] static std::string NewGuestName();
    /// Sets the stored profile to a new guest's on this device.
    static void PrepareGuest();
    /// Makes the typed e-mail account the stored one; its password is not kept: the token of
    /// its first successful sign-in serves the automatic login of later starts.
    static void UseEmailAccount(std::string_view email);

    struct Outcome {
        bool transportError = false;
        std::int64_t status = 0;
        std::string message;
        base::Json content;
    };
    /// Waits for what a sign-in needs first: the content bundles ready and the region search over.
    static engine::Routine WaitForStartUp();
    /// Sends one request and waits for it; `done` gets the outcome on the main loop.
    static engine::Routine Send(std::string apiName, base::Json payload, std::function<void(const Outcome&)> done);
};

}  // namespace game
