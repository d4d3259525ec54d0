#pragma once

#include "transport/HostContext.h"

#include <net/HttpListener.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gameserver::transport {

/// Bundle downloads: GET <prefix><bundleId>/<deviceType>/<hash> with "X-Api-Key".
/// Under "/bundles/", the path of `assetBundleUploadBaseURL` in the client's server entry.
inline constexpr std::string_view kBundlePrefix = "/bundles/asset-bundle-versions/download/";

/// The three parts of a bundle address, each checked to be a plain file-name part.
struct BundleAddress {
    std::string bundleId;
    std::string deviceType;
    std::string hash;
};

/// Splits and checks the part of the path after the prefix: exactly three non-empty parts of
/// letters, digits, "-", "_" and "." (never "." or ".." or a leading "."), at most 128
/// characters each, the device type a number. nullopt for anything else.
[[nodiscard]] std::optional<BundleAddress> ParseBundleAddress(std::string_view rest);

/// The store serves "<bundlesDir>/<bundleId>.zip", the file the build packs for a bundle.
/// When "<bundlesDir>/<bundleId>.hash" exists, its text (blanks trimmed) is the bundle's hash
/// and other hashes are unknown (404); only device type 0 (the one platform built) exists.
/// Answers 200 with Content-Length, 401 for a wrong key, 404 for an unknown bundle.
[[nodiscard]] net::HttpHandler MakeBundleRoute(std::weak_ptr<HostContext> context);

}  // namespace gameserver::transport
