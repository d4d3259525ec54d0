#pragma once

#include <game/server/ServerManager/WebRequest.h>

#include <string_view>

namespace game {

/// A toast of 2.5 s with the toast sound, through the session when there is one.
void HubToast(std::string_view text);

/// The hub's reading of a finished web request: an HTTP failure shows its error text, a
/// network failure "No netwrok!"; both return true (the reply is then not to be read).
bool ToastTransportFailure(const WebRequest& request);

/// The full loading view with "Loading...", on or off.
void HubLoading(bool on);

}  // namespace game
