/*
 * Checks which notices travel from a table through a TDataSource to a TDataLink, and in what
 * order. A recording link and two handlers on the source write what they hear into lists; tests
 * clear these after their preparations and compare them whole. Further tests cover disabled
 * controls, a disabled source, automatic editing, and objects destroyed while others still refer
 * to them.
 */
#include "MemoryTable.h"

#include "host/core/data/DataSource.h"

#include <gtest/gtest.h>

#include <memory>

using namespace host;
using testing_support::addField;
using testing_support::appendRows;

namespace {

// Writes down every notification it hears, with the field it names.
class RecordingLink : public TDataLink {
public:
    QStringList heard;

protected:
    void ActiveChanged() override { heard << (Active() ? "active" : "inactive"); }
    void DataSetChanged() override { heard << "changed"; }
    void DataSetScrolled(int distance) override { heard << QString("scrolled %1").arg(distance); }
    void LayoutChanged() override { heard << "layout"; }
    void RecordChanged(TField* field) override {
        // A null field means the notice concerns the record as a whole and is written as a dash.
        heard << "record " + (field ? field->FieldName() : QString("-"));
    }
    void EditingChanged() override { heard << (Editing() ? "editing" : "browsing"); }
    void UpdateData() override { heard << "update"; }
};

class Links : public ::testing::Test {
protected:
    void SetUp() override {
        name = addField<TStringField>(table, "NOM_PREN", 20);
        source.SetDataSet(&table);
        link.SetDataSource(&source);
        source.OnStateChange = [&](TDataSource* sender) {
            states << static_cast<int>(sender->State());
        };
        source.OnDataChange = [&](TDataSource*, TField* field) {
            dataChanges << (field ? field->FieldName() : QString("-"));
        };
        // Drops whatever the wiring above caused, so a test starts with an empty list.
        link.heard.clear();
    }

    SClientDataSet table;
    TField* name = nullptr;
    TDataSource source;
    RecordingLink link;
    QList<int> states;
    QStringList dataChanges;
};

TEST_F(Links, HearOpeningEditingScrollingAndClosing) {
    table.CreateDataSet();
    appendRows(table, {{"Camisa"}, {"Overol"}});
    table.First();
    // Opening the table and adding rows are heard as well; after clearing, the lists begin with
    // Next.
    link.heard.clear();
    states.clear();
    dataChanges.clear();

    table.Next();
    table.Edit();
    name->SetAsString("Botas");
    table.Post();
    name->SetVisible(false);
    table.Close();
    // Next gives "scrolled 1". Edit gives "editing" and "record -", and the assignment names its
    // field. Post first asks for pending input with "update", then reports "browsing" and
    // "changed". Hiding the field gives "layout", and Close gives "inactive".
    EXPECT_EQ(link.heard, QStringList({"scrolled 1", "editing", "record -", "record NOM_PREN",
                                       "update", "browsing", "changed", "layout", "inactive"}));
    EXPECT_EQ(states, QList<int>({dsEdit, dsBrowse, dsInactive}));
    EXPECT_EQ(dataChanges, QStringList({"-", "-", "NOM_PREN", "-", "-"}));
}

TEST_F(Links, DisabledControlsHearOneChangeWhenEnabledAgain) {
    table.CreateDataSet();
    link.heard.clear();
    table.DisableControls();
    // Disabled twice on purpose: the calls are counted, so one EnableControls is not enough to end
    // the silence.
    table.DisableControls();
    appendRows(table, {{"Camisa"}, {"Overol"}, {"Botas"}});
    table.First();
    table.EnableControls();
    // Three appended rows give three notices each. No scrolling or data change is heard, although
    // First moved the cursor, because one of the two disables is still in force.
    EXPECT_EQ(link.heard, QStringList({"editing", "update", "browsing", "editing", "update",
                                       "browsing", "editing", "update", "browsing"}))
        << "state changes and requests for pending input still reach the controls";
    table.EnableControls();
    // The second EnableControls balances the second disable, and a single "changed" stands for
    // everything held back.
    EXPECT_EQ(link.heard.last(), "changed");
    EXPECT_FALSE(table.ControlsDisabled());
}

TEST_F(Links, DisabledSourceShowsAnInactiveDataSetAndStaysSilent) {
    table.CreateDataSet();
    source.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(source.State(), dsInactive);
    link.heard.clear();
    appendRows(table, {{"Camisa"}});
    EXPECT_TRUE(link.heard.isEmpty());
    source.SetEnabled(true);
    // The row added meanwhile is not reported afterwards; the link hears only that the dataset is
    // active again.
    EXPECT_EQ(link.heard, QStringList({"active"}));
}

TEST_F(Links, EditThroughTheLinkRespectsAutoEdit) {
    table.CreateDataSet();
    appendRows(table, {{"Camisa"}});
    source.SetAutoEdit(false);
    // Without automatic editing the link cannot put the table into the edit state and reports this
    // by returning false.
    EXPECT_FALSE(link.Edit());
    source.SetAutoEdit(true);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(table.State(), dsEdit);
}

TEST(LinkLifetime, ALinkOutlivesItsDataSetAndItsSource) {
    RecordingLink link;
    // Held by pointer so that the test can destroy the source while the link is still alive.
    auto source = std::make_unique<TDataSource>();
    {
        SClientDataSet table;
        addField<TStringField>(table, "A", 1);
        table.CreateDataSet();
        source->SetDataSet(&table);
        link.SetDataSource(source.get());
        EXPECT_TRUE(link.Active());
    }
    // The table has gone out of scope. The source must have dropped its pointer to it, and the
    // link must count as inactive.
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    source.reset();
    EXPECT_EQ(link.DataSource(), nullptr);
}

} // namespace
