#pragma once

// Forward declarations of netplay's public types.
namespace netplay {

class Network;
class NetView;
class ViewCallbacks;
class RemoteMethods;
class Stream;
class StreamObserver;
class TemplatePool;
class BuiltinTemplatePool;

}  // namespace netplay
