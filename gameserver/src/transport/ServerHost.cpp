#include <gameserver/ServerHost.h>

#include <gameserver/GameServer.h>

#include "transport/BundleStore.h"
#include "transport/HostContext.h"
#include "transport/RelayAccess.h"
#include "transport/SocketGateway.h"
#include "transport/WebService.h"

#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/SocketIoServer.h>

#include <relay/RelayEndpoint.h>

#include <base/Log.h>

#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <future>
#include <vector>

#include <pthread.h>

namespace gameserver {
namespace {

constexpr std::string_view kLog = "gameserver";
/// The relay's timers (hello and idle time-outs, room time-to-live, waiting streams) need no
/// finer step than this.
constexpr std::chrono::milliseconds kRelayStep{100};

/// Runs `job` on `executor` and waits for it at most `limit`; false when it did not finish.
bool RunAndWait(base::Executor& executor, std::function<void()> job, std::chrono::milliseconds limit) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    executor.Post([job = std::move(job), done] {
        job();
        done->set_value();
    });
    return future.wait_for(limit) == std::future_status::ready;
}

}  // namespace

struct ServerHost::Impl {
    Options options;
    std::string address;
    std::uint16_t port = 0;
    bool stopped = false;

    // Threads first, so they outlive everything that runs on them.
    std::unique_ptr<net::IoThread> io;                     // the listener's, and sockets'
    std::vector<std::unique_ptr<net::IoThread>> moreIo;    // more sockets' threads
    std::unique_ptr<net::IoThread> logicThread;
    std::unique_ptr<net::IoThread> relayIo;                // relay connections and its timer
    std::vector<std::unique_ptr<net::IoThread>> moreRelayIo;  // more relay connections' threads
    std::shared_ptr<transport::HostContext> context;
    std::shared_ptr<transport::SocketGateway> gateway;
    std::unique_ptr<net::SocketIoServer> sockets;
    std::unique_ptr<net::HttpListener> listener;
    std::unique_ptr<relay::RelayEndpoint> relay;
    std::unique_ptr<boost::asio::steady_timer> tick;       // logic thread only
    std::unique_ptr<boost::asio::steady_timer> relayTick;  // relay thread only
    std::vector<std::function<void()>> stopHooks;

    void ScheduleTick() {
        tick->expires_after(options.tickInterval);
        tick->async_wait([this](const boost::system::error_code& ec) {
            if (ec || !context->core) return;
            context->core->Tick();
            ScheduleTick();
        });
    }

    void ScheduleRelayStep() {
        relayTick->expires_after(kRelayStep);
        relayTick->async_wait([this](const boost::system::error_code& ec) {
            if (ec || !relay) return;
            relay->Step();
            ScheduleRelayStep();
        });
    }
};

ServerHost::ServerHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ServerHost::~ServerHost() { Stop(); }

std::unique_ptr<ServerHost> ServerHost::Start(Options options, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->options = std::move(options);
    const ServerSettings& settings = impl->options.settings;
    impl->io = std::make_unique<net::IoThread>();
    impl->logicThread = std::make_unique<net::IoThread>();

    auto context = std::make_shared<transport::HostContext>();
    context->logic = impl->logicThread->MakeExecutor();
    // named for per-thread profiles
    RunAndWait(*context->logic, [] { pthread_setname_np(pthread_self(), "sf-logic"); }, std::chrono::seconds(5));
    context->io = impl->io->MakeExecutor();
    context->cipher = std::make_shared<const base::TextCipher>(settings.apiKey);
    context->decode = std::make_shared<CpuPool>(2);
    context->bundlesDir = settings.bundlesDir.empty() ? DefaultBundlesDir() : settings.bundlesDir;
    impl->context = context;
    impl->gateway = std::make_shared<transport::SocketGateway>(context->cipher);
    impl->gateway->UseDecoder(context->decode, context->logic);

    GameServer::Options core;
    core.settings = settings;
    core.logic = context->logic;
    core.pushes = impl->gateway;
    core.catalogue = impl->options.catalogue;
    core.clock = impl->options.clock;
    std::unique_ptr<GameServer> created = GameServer::Create(std::move(core), error);
    if (!created) return nullptr;
    context->core = std::move(created);
    impl->gateway->Attach(context->core);

    net::SocketIoServer::Options socketOptions;
    // A dead client shows within 15 s; the client's own time-out is 10 s with a 5 s ping.
    socketOptions.pingInterval = std::chrono::milliseconds(5000);
    socketOptions.pingTimeout = std::chrono::milliseconds(10000);
    socketOptions.handshakesPerSecond = settings.socketHandshakesPerSecond;
    socketOptions.handshakeBurst = settings.socketHandshakeBurst;
    // the listener's thread serves sockets too; the others serve only sockets
    std::vector<std::reference_wrapper<net::IoThread>> socketThreads{*impl->io};
    for (int i = 1; i < settings.ioThreads; ++i) {
        impl->moreIo.push_back(std::make_unique<net::IoThread>());
        socketThreads.emplace_back(*impl->moreIo.back());
    }
    impl->sockets = std::make_unique<net::SocketIoServer>(std::move(socketThreads), context->logic, socketOptions);
    // A client proves its account with its CONNECT, before any of its events is heard.
    impl->sockets->UseAsync("/", [gateway = std::weak_ptr<transport::SocketGateway>(impl->gateway)](
                                     const net::SocketIoSocketPtr& socket, const net::SocketIoServer::JoinVerdict& verdict) {
        if (auto self = gateway.lock()) {
            self->Authorise(socket, verdict);
        } else {
            verdict(transport::ConnectRefusal(503, "The server is shutting down. Please try again soon."));
        }
    });
    impl->sockets->OnConnection([gateway = std::weak_ptr<transport::SocketGateway>(impl->gateway)](
                                    const net::SocketIoSocketPtr& socket) {
        if (auto self = gateway.lock()) self->OnConnection(socket);
    });

    net::HttpListener::Options listenerOptions;
    listenerOptions.maxBodyBytes = transport::kMaxWebBodyBytes;
    impl->listener = std::make_unique<net::HttpListener>(*impl->io, listenerOptions);
    impl->listener->Route(std::string(transport::kWebPrefix), transport::MakeWebRoute(context));
    impl->listener->Route(std::string(transport::kBundlePrefix), transport::MakeBundleRoute(context));
    impl->listener->Route("/health", transport::MakeHealthRoute(context));
    impl->sockets->Mount(*impl->listener, "/socket.io/");
    // The room and chat relay: its own thread, so a busy room never delays web or socket
    // requests; it authenticates against the sessions the core keeps.
    impl->relayIo = std::make_unique<net::IoThread>();
    std::vector<std::reference_wrapper<net::IoThread>> relayThreads{*impl->relayIo};
    for (int i = 1; i < settings.relayIoThreads; ++i) {
        impl->moreRelayIo.push_back(std::make_unique<net::IoThread>());
        relayThreads.emplace_back(*impl->moreRelayIo.back());
    }
    impl->relay = std::make_unique<relay::RelayEndpoint>(
        std::move(relayThreads), relay::RelaySettings{},
        std::make_shared<transport::SessionAuthenticator>(context->core->BoundSessions(),
                                                         context->core->MatchRosters()));
    impl->relay->Mount(*impl->listener, settings.relayPath);
    // a relay connection lives no longer than the session that opened it
    context->core->BoundSessions()->OnSessionEnded(
        [ended = impl->relay->SessionEndedHandler()](const std::string& userId, const std::string&) { ended(userId); });

    if (settings.port < 0 || settings.port > 65535 ||
        !impl->listener->Listen(settings.listenAddress, static_cast<std::uint16_t>(settings.port))) {
        error = "cannot listen on " + settings.listenAddress + ":" + std::to_string(settings.port);
        impl->sockets->Stop();
        impl->listener->Stop();
        impl->relay->Stop();
        RunAndWait(*context->logic, [context] { context->core->Shutdown(); }, impl->options.drainTimeout);
        impl->stopped = true;
        return nullptr;
    }
    impl->address = settings.listenAddress;
    impl->port = impl->listener->Port();

    Impl* raw = impl.get();
    RunAndWait(
        *context->logic,
        [raw] {
            raw->tick = std::make_unique<boost::asio::steady_timer>(raw->logicThread->Context());
            raw->ScheduleTick();
        },
        std::chrono::seconds(5));
    RunAndWait(
        *impl->relayIo->MakeExecutor(),
        [raw] {
            raw->relayTick = std::make_unique<boost::asio::steady_timer>(raw->relayIo->Context());
            raw->ScheduleRelayStep();
        },
        std::chrono::seconds(5));
    base::Log::Info(kLog, "bundles served from " + context->bundlesDir);
    base::Log::Info(kLog, "room relay on " + settings.relayPath);
    base::Log::Info(kLog, "listening on " + impl->address + ":" + std::to_string(impl->port));
    return std::unique_ptr<ServerHost>(new ServerHost(std::move(impl)));
}

const std::string& ServerHost::Address() const noexcept { return impl_->address; }

std::uint16_t ServerHost::Port() const noexcept { return impl_->port; }

void ServerHost::RouteWebSocket(std::string prefix, net::UpgradeHandler handler, std::function<void()> onStop) {
    impl_->listener->RouteUpgrade(std::move(prefix), std::move(handler));
    if (onStop) impl_->stopHooks.push_back(std::move(onStop));
}

std::shared_ptr<base::Executor> ServerHost::Logic() const { return impl_->context->logic; }

GameServer& ServerHost::Core() { return *impl_->context->core; }

bool ServerHost::Stop() {
    Impl& s = *impl_;
    if (s.stopped) return true;
    s.stopped = true;
    base::Log::Info(kLog, "stopping: no new connections");
    s.listener->Stop();
    for (auto& hook : s.stopHooks) hook();
    // Relay connections close with "going away" too; the timer stops on its own thread.
    RunAndWait(
        *s.relayIo->MakeExecutor(), [&s] { if (s.relayTick) s.relayTick->cancel(); }, std::chrono::seconds(1));
    s.relay->Stop();
    // Closes every Socket.IO connection with 1001 "going away".
    s.sockets->Stop();
    // Bodies already being decoded finish (they are bounded); later ones are answered inline.
    s.context->decode->Stop();

    const std::shared_ptr<transport::HostContext> context = s.context;
    const bool drained = RunAndWait(
        *context->logic,
        [&s, context] {
            if (s.tick) s.tick->cancel();
            s.gateway->Clear();
            context->core->Shutdown();  // finishes the storage jobs already queued
        },
        s.options.drainTimeout);
    // The close frames were queued on the I/O threads; two rounds through each let them go out.
    for (int round = 0; round < 2; ++round) {
        RunAndWait(*context->io, [] {}, std::chrono::seconds(1));
        for (auto& thread : s.moreIo) RunAndWait(*thread->MakeExecutor(), [] {}, std::chrono::seconds(1));
        RunAndWait(*s.relayIo->MakeExecutor(), [] {}, std::chrono::seconds(1));
        for (auto& thread : s.moreRelayIo) RunAndWait(*thread->MakeExecutor(), [] {}, std::chrono::seconds(1));
    }
    RunAndWait(*s.relayIo->MakeExecutor(), [&s] { s.relayTick.reset(); }, std::chrono::seconds(1));
    s.sockets.reset();
    s.listener.reset();
    if (!drained) {
        // The logic thread is still inside storage: joining it could hang the exit. SQLite
        // keeps every committed transaction; the unfinished ones are lost.
        base::Log::Error(kLog, "storage did not drain within " + std::to_string(s.options.drainTimeout.count()) +
                                   " ms; stopping without it");
        static_cast<void>(s.logicThread.release());
        static_cast<void>(new std::shared_ptr<transport::HostContext>(context));
        return false;
    }
    RunAndWait(*context->logic, [&s] { s.tick.reset(); }, std::chrono::seconds(1));
    s.logicThread.reset();
    s.relay.reset();
    s.moreRelayIo.clear();
    s.relayIo.reset();
    s.moreIo.clear();
    s.io.reset();
    context->core.reset();
    base::Log::Info(kLog, "stopped");
    return true;
}

}  // namespace gameserver
