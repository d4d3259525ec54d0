#pragma once

#include <base/Executor.h>

namespace engine {

/// A client's main-loop executor: any thread may `Post`; the client runs the jobs in the
/// frame's dispatch phase, in the order posted. Held by `std::shared_ptr` so that work started
/// on the client (a request, a socket) can capture it and post its completion later; after the
/// client ends it is closed and later posts are dropped. A job should check the `Ref`s it
/// captured before using them.
class Dispatcher final : public base::QueueExecutor {};

}  // namespace engine
