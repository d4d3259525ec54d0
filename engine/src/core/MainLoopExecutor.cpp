/*
 * Keeps one shared executor per thread: a getter returns what was last set on that same thread,
 * else null.
 */
#include <engine/core/MainLoopExecutor.h>

#include <utility>

namespace engine {
namespace {
thread_local std::shared_ptr<base::Executor> mainLoopExecutor;
}  // namespace

void SetMainLoopExecutor(std::shared_ptr<base::Executor> executor) { mainLoopExecutor = std::move(executor); }

std::shared_ptr<base::Executor> MainLoopExecutor() { return mainLoopExecutor; }

}  // namespace engine
