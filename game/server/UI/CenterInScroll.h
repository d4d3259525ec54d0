#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Controls.h>

#include <vector>

namespace game {

/// An event with an item index.
using IndexChangeEvent = engine::ContentEvent<int>;

/// A scroll list that comes to rest centred on one of its items: once released and slow, it
/// moves toward the nearest item point by `movingSpeed` normalized units per second and lands
/// exactly on it, raising `OnLostFocus` (the previous index) and `OnGetFocus` (the new one).
class CenterInScroll final : public engine::Component {
public:
    engine::Ref<ui::ScrollView> scrollRect;
    float velocityDiff = 100;
    float movingSpeed = 0.1f;
    std::vector<float> itemPoints;
    IndexChangeEvent OnGetFocus;
    IndexChangeEvent OnLostFocus;
    int lastPage = -1;
    bool isDrag = false;

    /// The position on the scrolling axis (horizontal when that scrolls, else vertical).
    [[nodiscard]] float scrollNoramalPos() const;
    void scrollNoramalPos(float value);
    /// The nearest item point's index (the first wins a tie; 1 or more away never counts).
    [[nodiscard]] int currentIndex() const;
    /// Jumps to the item (an index outside the list counts as 0) and raises the focus events.
    void currentIndex(int index);

    void OnBeginDrag();
    void OnEndDrag();
    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    void SnapStep();
};

}  // namespace game
