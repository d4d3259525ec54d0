#include "transport/WebService.h"

#include "transport/Envelopes.h"

#include <base/Log.h>

#include <optional>
#include <string>

namespace gameserver::transport {
namespace {

constexpr std::string_view kLog = "gameserver.web";

net::HttpResponse Plain(unsigned status, std::string body) {
    net::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

/// The deciphered payload of a form body, or nullopt (logged) when it does not decode; the core
/// answers that with 400. Never logs the body itself.
std::optional<Json> DecodeBody(const net::HttpServerRequest& request, std::string_view path,
                               const base::TextCipher& cipher) {
    const std::optional<std::string> data = FormField(request.body, "Data");
    if (!data) {
        base::Log::Warning(kLog, std::string(path) + " from " + request.remoteAddress + ": no \"Data\" field");
        return std::nullopt;
    }
    std::string why;
    std::optional<Json> payload = OpenEnvelope(Json{{"Data", RestorePlus(*data)}}, cipher, why);
    if (!payload) {
        base::Log::Warning(kLog, std::string(path) + " from " + request.remoteAddress + ": envelope refused (" + why +
                                     ", " + std::to_string(data->size()) + " characters)");
    }
    return payload;
}

/// Hands a decoded request to the core on the logic thread.
void PostToCore(const std::shared_ptr<HostContext>& context, std::weak_ptr<HostContext> weak, std::string path,
                std::optional<Json> payload, std::string apiKey, std::string address, net::HttpRespond respond) {
    context->logic->Post([weak = std::move(weak), path = std::move(path), payload = std::move(payload),
                          apiKey = std::move(apiKey), address = std::move(address),
                          respond = std::move(respond)]() mutable {
        auto context = weak.lock();
        if (!context || !context->core) return respond(Plain(503, "Server stopping"));
        GameServer& core = *context->core;
        if (!core.IsWebPath(path)) return respond(Plain(404, "Not found"));
        if (!core.ApiKeyMatches(apiKey)) {
            base::Log::Warning(kLog, path + " from " + address + ": wrong or missing APIKEY");
            return respond(Plain(401, ""));
        }
        auto answer = [cipher = context->cipher, respond](const Reply& reply) {
            net::HttpResponse response;
            response.contentType = "application/json";
            response.body = SealEnvelopeText(reply.ToJson(), *cipher);
            respond(std::move(response));
        };
        try {
            core.HandleWeb(path, std::move(payload), address, answer);
        } catch (const std::exception& failure) {
            // The client reads HTTP errors as transport failures: a fault is still a 200.
            base::Log::Exception(kLog, path + " failed: " + failure.what());
            answer(Reply::Failure(status::Internal, "Something went wrong. Please try again."));
        }
    });
}

}  // namespace

net::HttpHandler MakeWebRoute(std::weak_ptr<HostContext> weak) {
    return [weak](net::HttpServerRequest request, net::HttpRespond respond) {
        auto context = weak.lock();
        if (!context) return respond(Plain(503, "Server stopping"));
        if (request.method != "POST") {
            net::HttpResponse response = Plain(405, "Method not allowed");
            response.headers.emplace_back("Allow", "POST");
            return respond(std::move(response));
        }
        // Deciphering and parsing run on the decode pool: a large or hostile body then holds
        // up neither the I/O thread (every other request, /health) nor the logic thread.
        auto shared = std::make_shared<net::HttpServerRequest>(std::move(request));
        auto decode = [weak, shared, respond = std::move(respond)]() mutable {
            auto context = weak.lock();
            if (!context) return respond(Plain(503, "Server stopping"));
            std::string path = shared->path.substr(kWebPrefix.size());
            std::optional<Json> payload = DecodeBody(*shared, path, *context->cipher);
            PostToCore(context, weak, std::move(path), std::move(payload), shared->Header("APIKEY"),
                       std::move(shared->remoteAddress), std::move(respond));
        };
        if (context->decode) context->decode->Post(std::move(decode));
        else decode();
    };
}

net::HttpHandler MakeHealthRoute(std::weak_ptr<HostContext> weak) {
    return [weak](net::HttpServerRequest request, net::HttpRespond respond) {
        auto context = weak.lock();
        if (!context) return respond(Plain(503, "Server stopping"));
        if (request.method != "GET" || request.path != "/health") return respond(Plain(404, "Not found"));
        // Answered from the logic thread; a dropped job (stopping) answers 500 by itself.
        context->logic->Post([respond = std::move(respond)] { respond(Plain(200, "ok")); });
    };
}

}  // namespace gameserver::transport
