/*
 * Completes WebSocketUpgrade::Impl, the bundle of stream and request that an HTTP session hands
 * over, and declares the conversions between Beast's messages and this library's own.
 */
#pragma once

#include <net/HttpListener.h>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace net {

struct WebSocketUpgrade::Impl {
    boost::beast::tcp_stream stream;
    boost::beast::http::request<boost::beast::http::string_body> beastRequest;
    HttpServerRequest request;
};

/// Fills our request view from Beast's.
HttpServerRequest ToHttpServerRequest(const boost::beast::http::request<boost::beast::http::string_body>& request,
                          std::string remoteAddress);

// The result owns copies of body and headers, so `response` may go before it is written.
boost::beast::http::response<boost::beast::http::string_body> ToBeastResponse(const HttpResponse& response,
                                                                            unsigned version, bool keepAlive);

}  // namespace net
