#pragma once

#include <base/Executor.h>

#include <memory>

namespace engine {

/// The executor of this thread's main loop (a client's dispatcher), through which engine
/// services started without an explicit executor deliver their completions. Set once by the
/// client's start-up on its own thread; each thread has its own, empty until set.
void SetMainLoopExecutor(std::shared_ptr<base::Executor> executor);

/// This thread's main-loop executor, or null when none was set.
[[nodiscard]] std::shared_ptr<base::Executor> MainLoopExecutor();

}  // namespace engine
