/*
 * Serves bundle archives over HTTP, with each request crossing two threads. The route handler
 * filters the method and parses the address, then posts to the logic thread, where the core
 * compares the key; a request that passes goes on to the I/O thread, which reads the files and
 * answers. The handler and the first posted job hold only a weak reference to the host context, so
 * a waiting request does not keep the core alive and each of them must lock it anew.
 */
#include "transport/BundleStore.h"

#include <gameserver/ServerHost.h>

#include <base/Files.h>
#include <base/Log.h>
#include <base/Text.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace gameserver {

// ServerHost::Start falls back to this when the settings leave bundlesDir empty.
std::string DefaultBundlesDir() { return SF_DEFAULT_BUNDLES_DIR; }

namespace transport {
namespace {

constexpr std::string_view kLog = "gameserver.bundles";
constexpr std::size_t kMaxPartLength = 128;

// The allowed set has no path separator and the first character may not be a dot, so a part joined
// to the directory stays one file name: "a..b" passes, ".." does not.
bool IsPlainPart(std::string_view part) {
    if (part.empty() || part.size() > kMaxPartLength || part.front() == '.') return false;
    return std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

net::HttpResponse Plain(unsigned status, std::string body) {
    net::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

/// I/O thread: the file of a checked address, or 404.
net::HttpResponse Serve(const std::string& bundlesDir, const BundleAddress& address) {
    // Compared as text, so "00" passes the digit check in ParseBundleAddress but ends here as 404.
    if (address.deviceType != "0") return Plain(404, "Not found");
    const std::filesystem::path dir(bundlesDir);
    const std::filesystem::path file = dir / (address.bundleId + ".zip");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return Plain(404, "Not found");
    const std::filesystem::path hashFile = dir / (address.bundleId + ".hash");
    const bool hashed = std::filesystem::exists(hashFile, ec);
    // Without a hash file any well-formed hash is accepted, and the reply then carries no
    // Cache-Control. A hash file that exists but cannot be read refuses the request.
    if (hashed) {
        const std::optional<std::string> hash = base::ReadWholeFile(hashFile);
        if (!hash || base::Trim(*hash) != address.hash) return Plain(404, "Not found");
    }
    std::optional<std::string> body = base::ReadWholeFile(file);
    if (!body) {
        base::Log::Error(kLog, "cannot read " + file.string());
        return Plain(500, "Internal server error");
    }
    net::HttpResponse response;
    response.contentType = "application/octet-stream";
    response.body = std::move(*body);
    // With its hash checked the address names one file for ever.
    if (hashed) response.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    base::Log::Info(kLog, "bundle " + address.bundleId + " (" + std::to_string(response.body.size()) + " bytes)");
    return response;
}

}  // namespace

std::optional<BundleAddress> ParseBundleAddress(std::string_view rest) {
    std::vector<std::string> parts;
    while (true) {
        const std::size_t slash = rest.find('/');
        parts.emplace_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
        // Stops a path of many slashes after its fourth part. "a/0/h/" also fails, because its
        // trailing slash yields an empty fourth part.
        if (parts.size() > 3) return std::nullopt;
    }
    if (parts.size() != 3) return std::nullopt;
    for (const std::string& part : parts) {
        if (!IsPlainPart(part)) return std::nullopt;
    }
    if (!std::all_of(parts[1].begin(), parts[1].end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return BundleAddress{parts[0], parts[1], parts[2]};
}

net::HttpHandler MakeBundleRoute(std::weak_ptr<HostContext> weak) {
    return [weak](net::HttpServerRequest request, net::HttpRespond respond) {
        auto context = weak.lock();
        if (!context) return respond(Plain(503, "Server stopping"));
        if (request.method != "GET") {
            net::HttpResponse response = Plain(405, "Method not allowed");
            response.headers.emplace_back("Allow", "GET");
            return respond(std::move(response));
        }
        // substr throws when the path is shorter than the prefix, so this handler must stay
        // registered under kBundlePrefix.
        std::optional<BundleAddress> address = ParseBundleAddress(std::string_view(request.path).substr(kBundlePrefix.size()));
        // The key is checked by the core on the logic thread; the file is read back here.
        context->logic->Post([weak, address = std::move(address), key = request.Header("X-Api-Key"),
                              from = request.remoteAddress, respond = std::move(respond)]() mutable {
            // Locked again because the host may have stopped while this job was queued; the core
            // can be gone before the context is.
            auto context = weak.lock();
            if (!context || !context->core) return respond(Plain(503, "Server stopping"));
            if (!context->core->BundleKeyMatches(key)) {
                base::Log::Warning(kLog, "bundle request from " + from + ": wrong or missing X-Api-Key");
                return respond(Plain(401, ""));
            }
            // A malformed address is reported only after the key check, so a caller without the
            // key gets 401 whatever the path.
            if (!address) return respond(Plain(404, "Not found"));
            context->io->Post([dir = context->bundlesDir, address = std::move(*address),
                               respond = std::move(respond)] { respond(Serve(dir, address)); });
        });
    };
}

}  // namespace transport
}  // namespace gameserver
