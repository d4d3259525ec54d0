/*
 * Checks a scrolling list that shows a thousand rows with a handful of cell objects. The list asks
 * RoomList for the count, the heights and a filled cell for each row coming into view; RoomList in
 * turn gets the bare cell back from the list, which may hand out one used before. The fixture
 * builds the view, the content and an inactive row template, sets the source and runs a frame;
 * tests then reload and scroll. ExpectCellsMatchRows is the shared check that reuse has left no
 * stale cell.
 */
#include <engine/ui/ListView.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/Pointer.h>

#include <base/Log.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ui {
namespace {

using engine::Ref;
using engine::SceneObject;

// A row of the list: shows one room record.
class RoomRow final : public engine::Component, public ListCell {
public:
    int shown = -1;
    int refreshes = 0;
    // Needs a Label on the same object, which the template in SetUp provides.
    void SetData(int row) {
        shown = row;
        Get<Label>()->SetText("Room " + std::to_string(row));
    }
    // Counting here separates a refresh in place from a refill, which goes through SetData.
    void RefreshCellView() override { ++refreshes; }
};

// The component that fills the list, as the custom-room listing does.
class RoomList final : public engine::Component, public ListDataSource {
public:
    int rows = 1000;
    float height = 180.0f;
    Ref<SceneObject> rowTemplate;
    // Counts the requests for cells, so that a test can prove that a refresh makes none.
    int asked = 0;

    int GetNumberOfCells(ListView&) override { return rows; }
    float GetCellSize(ListView&, int) override { return height; }
    Ref<SceneObject> GetCellView(ListView& list, int dataIndex, int cellIndex) override {
        ++asked;
        // The cell may have stood for another row earlier, so both its name and its data are set
        // on each request.
        Ref<SceneObject> cell = list.GetCellView(rowTemplate);
        cell->SetName("Cell " + std::to_string(cellIndex));
        cell->Get<RoomRow>()->SetData(dataIndex);
        return cell;
    }
};

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Ref<SceneObject> canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Rect>()->StretchToParent();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<HitTester>();
        view_ = SceneObject::Create("LP_scroll", canvas);
        view_->AddComponent<Rect>()->SetSizeDelta({400, 900});  // centred: y 90 .. 990 on the screen
        view_->AddComponent<Image>();
        view_->AddComponent<Mask>();
        const Ref<SceneObject> content = SceneObject::Create("Content", view_);
        scroll_ = view_->AddComponent<ScrollView>();
        scroll_->content = content->AddComponent<Rect>();
        scroll_->model.horizontal = false;
        scroll_->inertia = false;
        list_ = view_->AddComponent<ListView>();

        const Ref<SceneObject> row = SceneObject::Create("RowTemplate", canvas);
        row->AddComponent<Rect>();
        row->AddComponent<Label>();
        row->AddComponent<RoomRow>();
        // The template itself stays hidden, yet the shared check requires cells made from it to be
        // active in the hierarchy.
        row->SetActive(false);
        rooms_ = canvas->AddComponent<RoomList>();
        rooms_->rowTemplate = row;
        list_->SetDataSource(rooms_);
        client_.Advance(0.016);
    }

    // Every cell in view shows the row it stands for, named after it, one cell per row.
    void ExpectCellsMatchRows() {
        const auto [first, last] = list_->ActiveRange();
        ASSERT_GE(first, 0);
        std::set<const SceneObject*> cells;
        for (int row = first; row <= last; ++row) {
            const Ref<SceneObject> cell = list_->ActiveCell(row);
            ASSERT_TRUE(cell) << "row " << row;
            EXPECT_TRUE(cell->IsActiveInHierarchy());
            EXPECT_EQ(cell->Get<RoomRow>()->shown, row);
            EXPECT_EQ(cell->Name(), "Cell " + std::to_string(row));
            // The insert fails when the object was already seen, which exposes one cell serving
            // two rows at once.
            EXPECT_TRUE(cells.insert(cell.Get()).second) << "one cell for two rows at " << row;
            // the row's cell lies where the row is: its top is the row's offset below the content's top
            const Box box = cell->Get<Rect>()->WorldBox();
            const Box content = scroll_->content->WorldBox();
            // Row 2 must have its top 360 below the content's top. The 180 repeats the default
            // height in RoomList and has to change with it.
            EXPECT_NEAR(content.y + content.height - (box.y + box.height), row * 180.0f, 1e-2f);
        }
    }

    engine::Client client_;
    Ref<SceneObject> view_;
    Ref<ScrollView> scroll_;
    Ref<ListView> list_;
    Ref<RoomList> rooms_;
};

TEST_F(ListViewTest, ScrollingAThousandRowsReusesAFewCells) {
    list_->ReloadData(0.0f);
    EXPECT_EQ(list_->NumberOfCells(), 1000);
    EXPECT_FLOAT_EQ(list_->ContentHeight(), 180000.0f);
    // Row 5 begins exactly at 900, the lower edge of the view, and does not count as visible.
    EXPECT_EQ(list_->ActiveRange(), (std::pair<int, int>{0, 4}));  // 900 units: five rows
    ExpectCellsMatchRows();
    std::set<const SceneObject*> everCells;
    // Steps of 37 do not divide the row height, so rows enter and leave at many different offsets.
    // The scroll size is 180000 - 900 = 179100 and the last step stops at 179080, which still
    // shows row 999.
    for (float y = 0.0f; y <= list_->ScrollSize(); y += 37.0f) {
        list_->SetScrollPosition(y);
        ExpectCellsMatchRows();
        if (HasFatalFailure()) return;
        const auto [first, last] = list_->ActiveRange();
        for (int row = first; row <= last; ++row) everCells.insert(list_->ActiveCell(row).Get());
    }
    // Five full rows fit, but at offset 37 the view reaches 937 and touches row 5 as well, hence
    // six.
    EXPECT_LE(list_->CellsCreated(), 6) << "cells made stay at what fits the view";
    // Equality means that no cell was made without ever being shown.
    EXPECT_EQ(everCells.size(), static_cast<std::size_t>(list_->CellsCreated()));
    EXPECT_EQ(list_->ActiveRange().second, 999);
}

TEST_F(ListViewTest, ReloadAtTheEndRefreshAndClear) {
    // The argument is a fraction of the scroll range: 1 puts the top of the view at 179100, which
    // is row 995.
    list_->ReloadData(1.0f);
    EXPECT_FLOAT_EQ(list_->ScrollPosition(), list_->ScrollSize());
    EXPECT_EQ(list_->ActiveRange(), (std::pair<int, int>{995, 999}));
    // The normalised position runs the other way, with 0 at the bottom.
    EXPECT_NEAR(scroll_->NormalizedPosition().y, 0.0f, 1e-6f);
    ExpectCellsMatchRows();

    const int asked = rooms_->asked;
    list_->RefreshActiveCellViews();
    EXPECT_EQ(rooms_->asked, asked) << "a refresh fills the cells in place";
    for (int row = 995; row <= 999; ++row) EXPECT_EQ(list_->ActiveCell(row)->Get<RoomRow>()->refreshes, 1);

    // Three rows take 540 of the 900 available. The smaller count takes effect with the reload.
    rooms_->rows = 3;  // the list got shorter: it fits, nothing scrolls
    list_->ReloadData(0.0f);
    EXPECT_EQ(list_->ActiveRange(), (std::pair<int, int>{0, 2}));
    EXPECT_FLOAT_EQ(list_->ScrollSize(), 0.0f);
    ExpectCellsMatchRows();
    list_->ClearAll();
    EXPECT_EQ(list_->ActiveRange(), (std::pair<int, int>{-1, -1}));
    // Clearing returns the cells to the pool instead of destroying them, so the pool now holds as
    // many as were ever made.
    EXPECT_EQ(list_->PooledCount(), static_cast<std::size_t>(list_->CellsCreated()));
    EXPECT_LE(list_->CellsCreated(), 6);
}

TEST_F(ListViewTest, ADragOnTheViewScrollsTheRows) {
    list_->ReloadData(0.0f);
    // The view then covers 370 to 1270: row 2 ends at 540 and row 7 starts at 1260, so six rows
    // are partly or fully visible.
    Pointer::Drag({960, 540}, {960, 910}, 5);  // the content pulled up by 370: two rows and a bit
    client_.Advance(0.016);
    EXPECT_NEAR(list_->ScrollPosition(), 370.0f, 0.1f);
    EXPECT_EQ(list_->ActiveRange(), (std::pair<int, int>{2, 7}));
    ExpectCellsMatchRows();
}

TEST_F(ListViewTest, ASourceThatIsNoDataSourceIsRefused) {
    base::LogCapture capture;
    // An Image is a component but does not implement ListDataSource, so the call logs an error and
    // keeps the earlier source.
    list_->SetDataSource(view_->Get<Image>());
    EXPECT_TRUE(capture.Contains("is no list data source", base::LogLevel::Error));
    list_->ReloadData(0.0f);
    EXPECT_EQ(list_->NumberOfCells(), 1000) << "the source set before stays";
}

}  // namespace
}  // namespace ui
