/*
 * Checks when an SClientDataSet works out calculated and lookup fields and what it permits
 * meanwhile. The fixture joins two in-memory tables: a handler on the first fills a label and
 * counts its own runs, and a lookup field fetches a name from the second. Tests read the values
 * through the cursor or by row with DisplayText and DisplayValue, then compare the counters.
 * Calculated values are kept once worked out, until a refresh or a change during an edit. The last
 * test attaches a data link to see which fields are announced after such a change.
 */
#include "MemoryTable.h"

#include "host/core/Exceptions.h"
#include "host/core/data/DataSource.h"

#include <gtest/gtest.h>

using namespace host;
using testing_support::addField;
using testing_support::appendRows;

namespace {

// Assignments with a calculated label "name#code" (left empty for code 0) and a lookup of the
// company name in a second dataset.
class Calculated : public ::testing::Test {
protected:
    void SetUp() override {
        companyCode = addField<TSmallintField>(companies, "COD_EMPR");
        companyName = addField<TWideStringField>(companies, "NOM_EMPR", 80);
        companies.CreateDataSet();
        appendRows(companies, {{1, "Textiles del Norte"}, {2, "Confecciones Sur"}});
        companies.First();

        company = addField<TSmallintField>(table, "COD_EMPR");
        code = addField<TFloatField>(table, "COD_PREN");
        name = addField<TStringField>(table, "NOM_PREN", 20);
        label = addField<TWideStringField>(table, "DtfLabel", 12, fkCalculated);
        companyLookup = addField<TStringField>(table, "dtfNmbEmpresa", 80, fkLookup);
        companyLookup->SetLookupDataSet(&companies);
        // SetKeyFields names the column of this table and SetLookupKeyFields the one searched in
        // companies. They share a name here but belong to different datasets.
        companyLookup->SetKeyFields("COD_EMPR");
        companyLookup->SetLookupKeyFields("COD_EMPR");
        companyLookup->SetLookupResultField("NOM_EMPR");
        table.OnCalcFields = [this](TDataSet* dataSet) {
            ++runs;
            statesSeen << dataSet->State();
            // Once one run finds the label already filled, this stays false for good.
            startedEmpty = startedEmpty && label->IsNull();
            // For code 0 nothing is assigned, so an empty label then depends on the dataset having
            // cleared the earlier value.
            if (code->AsFloat() != 0)
                label->SetAsString(name->AsString() + "#" + code->AsString());
        };
        table.AfterScroll = [this](TDataSet*) { ++scrolls; };
        table.CreateDataSet();
        appendRows(table, {{1, 10, "Camisa"}, {2, 12, "Overol"}, {3, 0, "Botas"}});
        table.First();
        // A refresh forgets what was calculated while the records were written.
        table.Refresh();
        // Zeroed only after the refresh, which has already calculated the current record, so tests
        // count from that point. startedEmpty is not reset and therefore covers the setup as well.
        runs = 0;
        scrolls = 0;
        statesSeen.clear();
    }

    SClientDataSet companies;
    TField* companyCode = nullptr;
    TField* companyName = nullptr;
    SClientDataSet table;
    TField* company = nullptr;
    TField* code = nullptr;
    TField* name = nullptr;
    TField* label = nullptr;
    TField* companyLookup = nullptr;
    int runs = 0;
    int scrolls = 0;
    bool startedEmpty = true;
    QList<TDataSetState> statesSeen;
};

TEST_F(Calculated, EachRecordIsCalculatedOnceWhenFirstRead) {
    EXPECT_EQ(label->AsString(), "Camisa#10");
    EXPECT_EQ(runs, 0) << "the current record was calculated when the cursor reached it";

    // A grid paints rows 1 and 2 twice: each is calculated once, with its own values, and the
    // cursor neither moves nor scrolls.
    for (int paint = 0; paint < 2; ++paint) {
        // DisplayText counts rows from 0 while RecNo counts from 1. Row 1 is thus the second
        // record, Overol with code 12, and row 2 is Botas, whose code 0 leaves the label empty.
        EXPECT_EQ(table.DisplayText(1, label), "Overol#12");
        EXPECT_EQ(table.DisplayText(2, label), "");
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(statesSeen, QList<TDataSetState>({dsCalcFields, dsCalcFields}));
    EXPECT_EQ(table.State(), dsBrowse);

    table.Next();
    EXPECT_EQ(label->AsString(), "Overol#12");
    EXPECT_EQ(runs, 2) << "moving to a calculated record does not calculate it again";
    table.Refresh();
    EXPECT_EQ(runs, 3) << "a refresh calculates the current record afresh";
    EXPECT_TRUE(startedEmpty);
}

TEST_F(Calculated, EditingRecalculatesAfterEveryChangeStartingEmpty) {
    table.Edit();
    name->SetAsString("Camiseta");
    EXPECT_EQ(label->AsString(), "Camiseta#10");
    EXPECT_EQ(table.DisplayText(0, label), "Camiseta#10");
    // The label held Camiseta#10 a moment ago. Code 0 makes the handler assign nothing, so the old
    // text would still be there if the dataset did not clear it first.
    code->SetAsFloat(0);
    EXPECT_TRUE(label->IsNull()) << "each calculation starts with the calculated fields empty";
    // One run for the name and one for the code: neither Edit nor the reads in between calculate
    // anything.
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(startedEmpty);
    code->SetAsFloat(11);
    table.Post();
    EXPECT_EQ(label->AsString(), "Camiseta#11");
}

TEST_F(Calculated, OnlyTheCalculationAssignsCalculatedFieldsAndItAssignsNoDataField) {
    table.Edit();
    EXPECT_THROW(label->SetAsString("x"), EDatabaseError);
    table.Cancel();
    // The replacement handler writes a data field, which is refused during a calculation. Row 1
    // has not been calculated yet, so reading its label is what runs the handler.
    table.OnCalcFields = [this](TDataSet*) { name->SetAsString("x"); };
    EXPECT_THROW(table.DisplayValue(1, label), EDatabaseError);
    EXPECT_EQ(table.State(), dsBrowse) << "a failed calculation restores the state";
    EXPECT_EQ(table.DisplayText(0, name), "Camisa");
}

TEST_F(Calculated, LookupFieldShowsTheMatchingRowOfTheOtherDataSet) {
    // Puts companies on its second row, so the right name for company 1 can only come from a
    // search by key and not from the current row.
    companies.Last();
    EXPECT_EQ(companyLookup->AsString(), "Textiles del Norte");
    EXPECT_EQ(table.DisplayText(1, companyLookup), "Confecciones Sur");
    EXPECT_TRUE(table.DisplayValue(2, companyLookup).isNull()) << "company 3 has no row";
    EXPECT_EQ(companies.RecNo(), 2) << "the lookup dataset keeps its current row";
    EXPECT_THROW(companyLookup->SetAsString("x"), EDatabaseError);

    table.Edit();
    company->SetAsInteger(2);
    EXPECT_EQ(companyLookup->AsString(), "Confecciones Sur");
    table.Cancel();
    companies.Close();
    // With the lookup dataset closed the field reads as null instead of raising an error.
    EXPECT_TRUE(companyLookup->IsNull());
}

// Writes down the fields whose change it hears of.
class FieldChanges final : public TDataLink {
public:
    QStringList heard;

protected:
    void RecordChanged(TField* field) override {
        // A null field means the notice is not about one particular field; it is written as a
        // dash.
        heard << (field ? field->FieldName() : QStringLiteral("-"));
    }
};

TEST_F(Calculated, ControlsOfDerivedFieldsHearOfEveryRecalculation) {
    TDataSource source;
    source.SetDataSet(&table);
    FieldChanges link;
    link.SetDataSource(&source);
    table.Edit();
    // Cleared after Edit, since entering the edit state is announced too.
    link.heard.clear();
    company->SetAsInteger(2);
    // The changed field comes first, then the derived fields in the order they were declared.
    // DtfLabel is announced even though its text does not depend on the company.
    EXPECT_EQ(link.heard, QStringList({"COD_EMPR", "DtfLabel", "dtfNmbEmpresa"}));
    link.heard.clear();
    table.Post();
    EXPECT_FALSE(link.heard.contains("DtfLabel")) << "posting changes no value";
}

} // namespace
