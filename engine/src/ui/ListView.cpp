/*
 * Shows a long list using cell objects only for the rows in view. ReloadData asks the data source
 * for every row's size and turns them into offsets; UpdateVisible searches those offsets, recycles
 * cells that left the view and asks the source for the rows that came in. The source in turn calls
 * GetCellView, which reuses a pooled cell of the same template or clones one. The scroll position,
 * measured down from the top, is kept in step with the ScrollView in both directions.
 */
#include <engine/ui/ListView.h>

#include <base/Log.h>

#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr std::string_view kContext = "ui.list";

std::uint64_t IdOf(const engine::SceneObject& o) { return static_cast<std::uint64_t>(o.Id()); }

// NaN, infinite and negative sizes become 0, so one bad row cannot spoil the offsets of those
// after it.
float Finite(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// Rows hang from the top of the content and span its width.
void PlaceRow(const engine::Ref<engine::SceneObject>& cell, float top, float height) {
    engine::Ref<Rect> rect = cell->Get<Rect>();
    if (!rect) rect = cell->AddComponent<Rect>();
    RectSpec spec = rect->Spec();
    spec.anchorMin = {0.0f, 1.0f};
    spec.anchorMax = {1.0f, 1.0f};
    spec.pivot = {0.5f, 1.0f};
    spec.sizeDelta = {0.0f, height};
    // Up is positive in the content's space, so a row 40 units from the top sits at -40.
    spec.anchoredPosition = {0.0f, -top};
    rect->SetSpec(spec);
}

}  // namespace

// Null is accepted and leaves the list without a source. Nothing is reloaded here: the rows shown
// stay until ReloadData runs.
void ListView::SetDataSource(const engine::Ref<engine::Component>& source) {
    if (source && dynamic_cast<ListDataSource*>(source.Get()) == nullptr) {
        base::Log::Error(kContext, "'" + std::string(Name()) + "': '" + std::string(source->Name()) +
                                       "' is no list data source; the list keeps its own");
        return;
    }
    source_ = source;
}

ListDataSource* ListView::Source() const { return source_ ? dynamic_cast<ListDataSource*>(source_.Get()) : nullptr; }

float ListView::ViewportHeight() const {
    if (auto rect = Get<Rect>()) return std::max(rect->Size().y, 0.0f);
    return 0.0f;
}

float ListView::ScrollSize() const noexcept {
    const auto rect = Get<Rect>();
    const float viewport = rect ? std::max(rect->Size().y, 0.0f) : 0.0f;
    // The furthest the list can scroll; 0 when the content fits the viewport.
    return std::max(ContentHeight() - viewport, 0.0f);
}

// Switches the cell off and files it under the template it was cloned from. A cell that
// GetCellView did not create has no entry there, so it is switched off but not pooled.
void ListView::Recycle(const engine::Ref<engine::SceneObject>& cell) {
    if (!cell) return;
    cell->SetActive(false);
    auto it = templateOf_.find(IdOf(*cell));
    if (it != templateOf_.end()) pools_[it->second].push_back(cell);
}

// Meant to be called by the data source while it answers for a row. Pools are kept per template,
// so rows of different kinds do not receive each other's cells. A reused cell comes back with its
// earlier content, which the source has to overwrite.
engine::Ref<engine::SceneObject> ListView::GetCellView(const engine::Ref<engine::SceneObject>& cellTemplate) {
    if (!cellTemplate) {
        base::Log::Error(kContext, "'" + std::string(Name()) + "': a cell needs a template");
        return {};
    }
    std::vector<engine::Ref<engine::SceneObject>>& pool = pools_[IdOf(*cellTemplate)];
    while (!pool.empty()) {
        engine::Ref<engine::SceneObject> cell = std::move(pool.back());
        pool.pop_back();
        if (!cell) continue;  // destroyed while pooled
        cell->SetActive(true);
        return cell;
    }
    const engine::Ref<ScrollView> scroll = Get<ScrollView>();
    // Clones go under the scrolled content, so they move with it; without one they hang on the
    // list's own object.
    engine::Ref<engine::SceneObject> parent = scroll && scroll->content ? scroll->content->Owner() : Owner();
    engine::Ref<engine::SceneObject> cell = engine::Clone(cellTemplate, parent);
    if (!cell) return {};
    cell->SetActive(true);
    templateOf_[IdOf(*cell)] = IdOf(*cellTemplate);
    ++created_;
    return cell;
}

void ListView::Show(int dataIndex, bool atFront) {
    ListDataSource* source = Source();
    if (!source) return;
    // While the source is answering, UpdateVisible returns at once. A scroll call made from inside
    // the source would otherwise change the active rows in the middle of the loop that is filling
    // them.
    reading_ = true;
    engine::Ref<engine::SceneObject> cell = source->GetCellView(*this, dataIndex, dataIndex);
    reading_ = false;
    if (!cell) {
        base::Log::Warning(kContext, "'" + std::string(Name()) + "': no cell for row " + std::to_string(dataIndex));
        return;
    }
    const auto i = static_cast<std::size_t>(dataIndex);
    PlaceRow(cell, offsets_[i], sizes_[i]);
    if (atFront) active_.push_front({dataIndex, std::move(cell)});
    else active_.push_back({dataIndex, std::move(cell)});
}

void ListView::UpdateVisible() {
    if (reading_) return;
    const int count = NumberOfCells();
    int first = 0;
    int last = -1;
    if (count > 0) {
        const float top = scroll_;
        const float bottom = scroll_ + ViewportHeight();
        // The first row ending below the top, the last row starting above the bottom.
        const auto firstIt = std::upper_bound(offsets_.begin(), offsets_.end(), top, [this](float y, const float& offset) {
            const auto i = static_cast<std::size_t>(&offset - offsets_.data());
            return y < offset + sizes_[i];
        });
        first = static_cast<int>(firstIt - offsets_.begin());
        last = static_cast<int>(std::lower_bound(offsets_.begin(), offsets_.end(), bottom) - offsets_.begin()) - 1;
        last = std::min(last, count - 1);
    }
    // Cells are recycled before new ones are asked for, so rows coming in can reuse those just
    // freed. Both bounds are tested at each end, because a long jump leaves every active row on
    // one side of the new range.
    while (!active_.empty() && (active_.front().dataIndex < first || active_.front().dataIndex > last)) {
        Recycle(active_.front().cell);
        active_.pop_front();
    }
    while (!active_.empty() && (active_.back().dataIndex > last || active_.back().dataIndex < first)) {
        Recycle(active_.back().cell);
        active_.pop_back();
    }
    // Nothing is in view: the list is empty, or the viewport lies wholly in a gap.
    if (first > last) return;
    if (active_.empty()) {
        for (int i = first; i <= last; ++i) Show(i, false);
        return;
    }
    // Rows already shown keep their cells; only the two ends grow. The upper end is filled
    // backward, since each row is pushed to the front.
    for (int i = active_.front().dataIndex - 1; i >= first; --i) Show(i, true);
    for (int i = active_.back().dataIndex + 1; i <= last; ++i) Show(i, false);
}

void ListView::ApplyScrollToView() {
    const engine::Ref<ScrollView> scroll = Get<ScrollView>();
    if (!scroll) return;
    if (scroll->content) {
        RectSpec spec = scroll->content->Spec();
        spec.anchorMin = {0.0f, 1.0f};
        spec.anchorMax = {1.0f, 1.0f};
        spec.pivot = {0.5f, 1.0f};
        spec.sizeDelta = {0.0f, ContentHeight()};
        scroll->content->SetSpec(spec);
    }
    // The sizes go in before the position, so the model already knows the new extent when it is
    // told where to stand.
    scroll->model.viewportSize = {scroll->model.viewportSize.x, ViewportHeight()};
    scroll->model.contentSize = {scroll->model.contentSize.x, ContentHeight()};
    const float range = ScrollSize();
    // The scroll view counts 1 at the top and 0 at the bottom: scroll 100 in a range of 400
    // becomes 0.75.
    scroll->SetVerticalNormalizedPosition(range > 0.0f ? 1.0f - scroll_ / range : 1.0f);
}

// The factor runs from 0 (top) to 1 (bottom). Sizes are read only here, so a row that changes its
// height needs a reload.
void ListView::ReloadData(float scrollPositionFactor) {
    for (const Active& a : active_) Recycle(a.cell);
    active_.clear();
    sizes_.clear();
    offsets_.clear();
    ListDataSource* source = Source();
    const int count = source ? std::max(source->GetNumberOfCells(*this), 0) : 0;
    sizes_.reserve(static_cast<std::size_t>(count));
    offsets_.reserve(static_cast<std::size_t>(count));
    float y = paddingTop;
    for (int i = 0; i < count; ++i) {
        const float size = Finite(source->GetCellSize(*this, i));
        offsets_.push_back(y);
        sizes_.push_back(size);
        // Gaps stand only between rows. Paddings of 10, rows of 30 and 50 and a gap of 5 give
        // offsets 10 and 45 and a content height of 105.
        y += size + (i + 1 < count ? spacing : 0.0f);
    }
    contentHeight_ = y + paddingBottom;
    const float factor = std::isfinite(scrollPositionFactor) ? std::clamp(scrollPositionFactor, 0.0f, 1.0f) : 0.0f;
    scroll_ = ScrollSize() * factor;
    ApplyScrollToView();
    UpdateVisible();
}

// Keeps the source and the pooled cells, so a later ReloadData can fill the list again without
// cloning.
void ListView::ClearAll() {
    for (const Active& a : active_) Recycle(a.cell);
    active_.clear();
    sizes_.clear();
    offsets_.clear();
    contentHeight_ = 0.0f;
    scroll_ = 0.0f;
    ApplyScrollToView();
}

// Reaches only cells now in view and does not ask the source for them again; row sizes stay as
// they were.
void ListView::RefreshActiveCellViews() {
    const std::deque<Active> cells = active_;  // a refresh may reload the list
    for (const Active& a : cells) {
        if (!a.cell) continue;
        for (const engine::Ref<engine::Component>& c : a.cell->Components()) {
            if (auto* cell = dynamic_cast<ListCell*>(c.Get())) cell->RefreshCellView();
        }
    }
}

void ListView::SetScrollPosition(float position) {
    scroll_ = std::isfinite(position) ? std::clamp(position, 0.0f, ScrollSize()) : 0.0f;
    ApplyScrollToView();
    UpdateVisible();
}

engine::Ref<engine::SceneObject> ListView::ActiveCell(int dataIndex) const {
    for (const Active& a : active_) {
        if (a.dataIndex == dataIndex) return a.cell;
    }
    return {};
}

std::pair<int, int> ListView::ActiveRange() const noexcept {
    if (active_.empty()) return {-1, -1};
    return {active_.front().dataIndex, active_.back().dataIndex};
}

std::size_t ListView::PooledCount() const noexcept {
    std::size_t n = 0;
    for (const auto& [id, pool] : pools_) n += pool.size();
    return n;
}

void ListView::OnLateFrame() {
    // Follow drags and coasting of the scroll view.
    const engine::Ref<ScrollView> scroll = Get<ScrollView>();
    if (!scroll) return;
    const float range = ScrollSize();
    const float position = range > 0.0f ? (1.0f - scroll->NormalizedPosition().y) * range : 0.0f;
    // Converting to the normalised position and back loses a little precision; the tolerance keeps
    // that from counting as a scroll. The scroll view is the origin of this change, so nothing is
    // written back to it.
    if (std::abs(position - scroll_) < 1e-4f) return;
    scroll_ = position;
    UpdateVisible();
}

void ListView::Serialize(engine::Archive& a) {
    a.Field("spacing", spacing);
    a.Field("paddingTop", paddingTop);
    a.Field("paddingBottom", paddingBottom);
    a.Method("ClearAll", &ListView::ClearAll);
    a.Method("RefreshActiveCellViews", &ListView::RefreshActiveCellViews);
}

}  // namespace ui
