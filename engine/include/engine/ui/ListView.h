#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace ui {

class ListView;

/// What a recycling list asks of the component that fills it (mixed into that component, which
/// hands itself to `ListView::SetDataSource`).
class ListDataSource {
public:
    virtual ~ListDataSource() = default;
    [[nodiscard]] virtual int GetNumberOfCells(ListView& list) = 0;
    /// The height of a row, in the list's units.
    [[nodiscard]] virtual float GetCellSize(ListView& list, int dataIndex) = 0;
    /// The object that shows a row: normally `list.GetCellView(cellTemplate)`, named and filled.
    virtual engine::Ref<engine::SceneObject> GetCellView(ListView& list, int dataIndex, int cellIndex) = 0;
};

/// Mixed into a component of a cell that can show its row again in place.
class ListCell {
public:
    virtual ~ListCell() = default;
    virtual void RefreshCellView() = 0;
};

/// A vertical list of any number of rows that keeps objects only for the rows in view: rows
/// scrolled out give their cells back to a pool, and rows scrolled in take cells from it, so
/// a cell shows one row at a time and the cells made stay near the count that fits the view.
/// It sits on a `ScrollView`'s object and lays its rows into the scroll view's content from
/// the top, following the scroll position each late step; without a scroll view it scrolls by
/// `SetScrollPosition` over its own rectangle.
class ListView final : public engine::Component {
public:
    float spacing = 0.0f;
    float paddingTop = 0.0f;
    float paddingBottom = 0.0f;

    /// The component that fills the list; it must implement `ListDataSource` (else refused, logged).
    void SetDataSource(const engine::Ref<engine::Component>& source);
    /// Reads the rows anew (every cell back to the pool) and scrolls to `scrollPositionFactor`
    /// of the way down: 0 the top, 1 the end.
    void ReloadData(float scrollPositionFactor = 0.0f);
    /// No rows: every cell back to the pool.
    void ClearAll();
    /// Asks every cell in view to show its row again (`ListCell::RefreshCellView`).
    void RefreshActiveCellViews();
    /// A cell made from `cellTemplate`: one from the pool, or a new copy under the content.
    engine::Ref<engine::SceneObject> GetCellView(const engine::Ref<engine::SceneObject>& cellTemplate);

    /// Units scrolled down from the top, within 0 .. `ScrollSize()`.
    [[nodiscard]] float ScrollPosition() const noexcept { return scroll_; }
    void SetScrollPosition(float position);
    /// How far the rows can scroll (0 when they fit).
    [[nodiscard]] float ScrollSize() const noexcept;
    [[nodiscard]] float ContentHeight() const noexcept { return offsets_.empty() ? 0.0f : contentHeight_; }
    [[nodiscard]] int NumberOfCells() const noexcept { return static_cast<int>(sizes_.size()); }
    /// The cell showing that row; empty when the row is out of view.
    [[nodiscard]] engine::Ref<engine::SceneObject> ActiveCell(int dataIndex) const;
    /// The rows in view, first and last (-1, -1 when none).
    [[nodiscard]] std::pair<int, int> ActiveRange() const noexcept;
    /// Cells made over the list's life (pooled ones are not counted again).
    [[nodiscard]] int CellsCreated() const noexcept { return created_; }
    [[nodiscard]] std::size_t PooledCount() const noexcept;

    void Serialize(engine::Archive& a);

protected:
    void OnLateFrame() override;

private:
    struct Active {
        int dataIndex = 0;
        engine::Ref<engine::SceneObject> cell;
    };
    ListDataSource* Source() const;
    float ViewportHeight() const;
    void Recycle(const engine::Ref<engine::SceneObject>& cell);
    void Show(int dataIndex, bool atFront);
    void UpdateVisible();
    void ApplyScrollToView();

    engine::Ref<engine::Component> source_;
    std::vector<float> sizes_;
    std::vector<float> offsets_;  // top of each row from the content's top
    float contentHeight_ = 0.0f;
    float scroll_ = 0.0f;
    std::deque<Active> active_;
    // Pools by the template's instance id, and the template id each cell came from.
    std::unordered_map<std::uint64_t, std::vector<engine::Ref<engine::SceneObject>>> pools_;
    std::unordered_map<std::uint64_t, std::uint64_t> templateOf_;
    int created_ = 0;
    bool reading_ = false;  // the data source is being asked: no re-entrant layout
};

}  // namespace ui
