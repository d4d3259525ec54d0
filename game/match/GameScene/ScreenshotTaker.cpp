/*
 * Binds the object list to the archive and starts one routine, which ends after a one-second wait.
 */
#include <game/match/GameScene/ScreenshotTaker.h>

#include <engine/content/Archive.h>

namespace game {

void ScreenshotTaker::Serialize(engine::Archive& a) { a.Field("objects", objects); }

void ScreenshotTaker::OnStart() { StartRoutine(WaitAtStart()); }

engine::Routine ScreenshotTaker::WaitAtStart() { co_await engine::Seconds(1.0); }

}  // namespace game
