#pragma once

#include "transport/HostContext.h"

#include <net/HttpListener.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace gameserver::transport {

/// Web paths live under this prefix of the listener ("serverBaseUrl" ends in it).
inline constexpr std::string_view kWebPrefix = "/api/";
/// Form bodies up to this size are read: bug reports carry a few MiB of log, twice encoded.
inline constexpr std::size_t kMaxWebBodyBytes = 8u * 1024u * 1024u;

/// POST of a web path: the "Data" form field deciphered, handed to the core on the logic thread,
/// the reply enciphered as {"Data": ...} with HTTP 200. A wrong "APIKEY" answers 401 with an
/// empty body, a path the core does not serve 404, another method 405.
[[nodiscard]] net::HttpHandler MakeWebRoute(std::weak_ptr<HostContext> context);

/// GET "/health": 200 "ok" once the logic thread has answered, so a stuck strand shows.
[[nodiscard]] net::HttpHandler MakeHealthRoute(std::weak_ptr<HostContext> context);

}  // namespace gameserver::transport
