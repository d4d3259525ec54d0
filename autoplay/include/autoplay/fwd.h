/*
 * Lets headers name these types by pointer or reference without their definitions.
 */
#pragma once

namespace autoplay {
struct Step;
struct Script;
class StepContext;
class StepRunner;
class Player;
}  // namespace autoplay
