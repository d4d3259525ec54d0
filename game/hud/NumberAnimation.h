#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Graphic.h>
#include <engine/core/Routine.h>

#include <functional>
#include <string>

namespace engine {
class Archive;
}

namespace game {

/// A label that counts: from 0 by `incrementNumber` every 1 / `animSpeed` seconds towards an
/// end value, shown as `preFixString` + the number in `numberFormat` + `postFixString`.
class NumberAnimation final : public engine::Component {
public:
    engine::Ref<ui::Label> textlbl;
    std::string preFixString;
    std::string postFixString;
    std::string numberFormat = "00";
    float number = 0;
    float incrementNumber = 1;
    float animSpeed = 10;
    float endValue = 0;

    /// Counts from 0 into [start, end]; `onStep` gets each new number, `onComplete` runs once
    /// the end is shown (at once when there is nothing to count).
    void StartAnimation(float start, float end, std::function<void()> onComplete,
                        std::function<void(float)> onStep);
    /// Counts from 0 to `endValue`, logging its steps.
    void StartAnimation();
    /// Counts from 0 to 100, logging its steps.
    void Test();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;

private:
    void Reset();
    void Show();
    engine::Routine Count(float start, float end, std::function<void()> onComplete, std::function<void(float)> onStep);
    engine::RoutineHandle counting_;
};

}  // namespace game
