/*
 * Measures a frame of scrolling through a very long list whose cells are supplied on demand by a
 * data source. The setup builds a canvas, a scroll view with its content, and an inactive row that
 * serves as the cell template. The data source must have its row and be attached to the list
 * before ReloadData. Each iteration moves the scroll position, turning round at either end, and
 * advances one frame.
 */
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/ListView.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The rows of a long leaderboard: 10,000 rows 70 units high, each cell a label.
class Board final : public engine::Component, public ui::ListDataSource {
public:
    engine::Ref<engine::SceneObject> row;
    // 10,000 rows of 70 units make a list 700,000 units long.
    int GetNumberOfCells(ui::ListView&) override { return 10'000; }
    float GetCellSize(ui::ListView&, int) override { return 70.0f; }
    engine::Ref<engine::SceneObject> GetCellView(ui::ListView& list, int dataIndex, int cellIndex) override {
        // The list supplies the cell from the row template. Name and text are both written on
        // every request, so a cell shows the right row whatever it held before.
        engine::Ref<engine::SceneObject> cell = list.GetCellView(row);
        cell->SetName("Cell " + std::to_string(cellIndex));
        cell->Get<ui::Label>()->SetText("Player " + std::to_string(dataIndex));
        return cell;
    }
};

// One frame of a list of 10,000 rows scrolled by 23 units a frame (a steady fling), down and
// back up: the rows in view change every few frames.
void ListViewScroll10000Rows(benchmark::State& state) {
    engine::Client client;
    auto canvas = engine::SceneObject::Create("Canvas");
    canvas->AddComponent<ui::Rect>()->StretchToParent();
    canvas->AddComponent<ui::Canvas>();
    auto view = engine::SceneObject::Create("Scroller", canvas);
    view->AddComponent<ui::Rect>()->SetSizeDelta({600, 900});
    view->AddComponent<ui::Image>();
    auto content = engine::SceneObject::Create("Content", view);
    auto scroll = view->AddComponent<ui::ScrollView>();
    scroll->content = content->AddComponent<ui::Rect>();
    auto list = view->AddComponent<ui::ListView>();
    auto row = engine::SceneObject::Create("Row", canvas);
    row->AddComponent<ui::Rect>();
    row->AddComponent<ui::Label>();
    // The row is only a pattern for cells, so it is switched off to keep it from showing on the
    // canvas itself.
    row->SetActive(false);
    auto board = canvas->AddComponent<Board>();
    board->row = row;
    list->SetDataSource(board);
    list->ReloadData(0.0f);
    client.Advance(0.016);
    float y = 0.0f;
    float step = 23.0f;
    for (auto _ : state) {
        y += step;
        // Past either end the direction flips and two steps are taken back, which lands one step
        // before the last valid position. With a limit of 110, going from 100 to 123 flips the
        // step to -23 and gives 77.
        if (y > list->ScrollSize() || y < 0.0f) {
            step = -step;
            y += 2 * step;
        }
        list->SetScrollPosition(y);
        client.Advance(0.016);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["cellsCreated"] = list->CellsCreated();
    // The range includes both its ends, hence the 1: rows 4 to 17 are 14 rows.
    state.counters["rowsInView"] = list->ActiveRange().second - list->ActiveRange().first + 1;
}
BENCHMARK(ListViewScroll10000Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
