/*
 * Checks how an in-memory client dataset moves its cursor, edits, searches and filters, using four
 * small garment rows. The fixture adds the fields, opens the dataset, appends the rows and goes
 * back to the first one, so a test begins in browse state on record 1. Tests then drive the
 * dataset through its public calls and compare state, position, counts and field values. Expected
 * record numbers depend on the order of the fixture's rows, so a change to those rows touches
 * tests throughout, including the parameterized searches.
 */
#include "MemoryTable.h"

#include "host/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace host;
using testing_support::addField;
using testing_support::appendRows;

namespace {

// Garments of two companies in memory: COD_EMPR, COD_PREN, NOM_PREN.
class Table : public ::testing::Test {
protected:
    void SetUp() override {
        // The fields have to join before the dataset is opened, since an open one refuses them.
        // Their order here is the order in which the row values are assigned.
        company = addField<TSmallintField>(table, "COD_EMPR");
        code = addField<TFloatField>(table, "COD_PREN");
        name = addField<TStringField>(table, "NOM_PREN", 20);
        table.CreateDataSet();
        // Company 0 of the last row is what the filter tests use to hide exactly one record.
        appendRows(table,
                   {{1, 10, "Camisa"}, {1, 12, "camiseta"}, {2, 120, "Overol"}, {0, 7, "Botas"}});
        // Appending leaves the cursor on the last row, and the tests count on starting from the
        // first.
        table.First();
    }

    // Names of the records from the first to the last.
    QStringList names() {
        QStringList result;
        // Walks the shared cursor: a pending edit is settled by the first move, records hidden by
        // a filter are skipped, and the cursor ends at the end of the data. Tests that need a
        // position afterwards must set it again.
        for (table.First(); !table.Eof(); table.Next())
            result << name->AsString();
        return result;
    }

    SClientDataSet table;
    // The fixture only borrows these pointers and never deletes the fields.
    TField* company = nullptr;
    TField* code = nullptr;
    TField* name = nullptr;
};

TEST_F(Table, EventsFireInOrderAroundEachOperation) {
    QStringList log;
    // Builds a handler that logs the event with the state at the moment it fires. The text pointer
    // is captured by value because the parameter is gone once this function returns; the log is
    // shared by reference.
    auto record = [&](const char* event) {
        return [&log, event](TDataSet* dataSet) {
            log << QString("%1:%2").arg(event).arg(static_cast<int>(dataSet->State()));
        };
    };
    // Attached after the fixture has filled the table, so the log holds nothing of the opening and
    // the four appends.
    table.BeforeOpen = record("BeforeOpen");
    table.AfterOpen = record("AfterOpen");
    table.BeforeClose = record("BeforeClose");
    table.AfterClose = record("AfterClose");
    table.BeforeInsert = record("BeforeInsert");
    table.OnNewRecord = record("OnNewRecord");
    table.AfterInsert = record("AfterInsert");
    table.BeforeEdit = record("BeforeEdit");
    table.AfterEdit = record("AfterEdit");
    table.BeforePost = record("BeforePost");
    table.AfterPost = record("AfterPost");
    table.BeforeCancel = record("BeforeCancel");
    table.AfterCancel = record("AfterCancel");
    table.BeforeDelete = record("BeforeDelete");
    table.AfterDelete = record("AfterDelete");
    table.AfterScroll = record("AfterScroll");
    name->OnChange = [&](TField* field) { log << "OnChange:" + field->AsString(); };

    // The new record goes in front of "Camisa" and is removed again by the delete, so the later
    // move goes from "Camisa" to "camiseta". In the log a Before event still shows the old state
    // and an After event the new one, as in BeforePost:3 and AfterPost:1. Post and Cancel cause no
    // scroll, while Insert, Delete and Next cause one each.
    table.Insert();
    name->SetAsString("Gorra");
    table.Post();
    table.Edit();
    table.Cancel();
    table.Delete();
    table.Next();
    table.Close();
    // 1 = browse, 2 = edit, 3 = insert, 0 = inactive
    EXPECT_EQ(log, QStringList({"BeforeInsert:1", "OnNewRecord:3", "AfterInsert:3", "AfterScroll:3",
                                "OnChange:Gorra", "BeforePost:3", "AfterPost:1", "BeforeEdit:1",
                                "AfterEdit:2", "BeforeCancel:2", "AfterCancel:1", "BeforeDelete:1",
                                "AfterDelete:1", "AfterScroll:1", "AfterScroll:1", "BeforeClose:1",
                                "AfterClose:0"}));
    log.clear();
    // The handlers outlive the close, so reopening logs again; the dataset comes back without
    // records, which is why no AfterScroll follows.
    table.CreateDataSet();
    EXPECT_EQ(log, QStringList({"BeforeOpen:0", "AfterOpen:1"})) << "no scroll when empty";
}

TEST_F(Table, InsertPlacesTheRecordBeforeTheCurrentOneAppendAfterTheLast) {
    table.SetRecNo(2);
    table.Insert();
    // While it is being inserted, the new record already takes the number of the one it pushes
    // down.
    EXPECT_EQ(table.RecNo(), 2);
    name->SetAsString("Gorra");
    table.Post();
    table.Append();
    name->SetAsString("Chaleco");
    table.Post();
    // Four rows, one inserted and one appended make this record 6.
    EXPECT_EQ(table.RecNo(), 6);
    EXPECT_EQ(names(), QStringList({"Camisa", "Gorra", "camiseta", "Overol", "Botas", "Chaleco"}));
}

TEST_F(Table, ModifiedRecordIsPostedWhenTheCursorMovesUnmodifiedOneIsCancelled) {
    // The handler runs inside Append and sets a value, yet Modified stays false. The move to the
    // first record therefore drops the new record and the count remains 4.
    table.OnNewRecord = [&](TDataSet*) { company->SetAsInteger(1); };
    table.Append();
    EXPECT_FALSE(table.Modified()) << "values of OnNewRecord do not count as modifications";
    table.First();
    EXPECT_EQ(table.RecordCount(), 4);

    table.Edit();
    name->SetAsString("Camisa azul");
    EXPECT_TRUE(table.Modified());
    // Here the user-style change set Modified, so the move posts the edit before leaving the
    // record.
    table.Next();
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(names().first(), "Camisa azul");
}

TEST_F(Table, ErrorBeforePostKeepsTheRecordInItsStateWithItsValues) {
    // Captured by reference, so clearing it later lets the same handler accept the last Post.
    bool refuse = true;
    table.BeforePost = [&](TDataSet*) {
        if (refuse)
            throw Exception("El empleado ya tiene relacionada la prenda, por favor Verifique.");
    };
    table.Insert();
    company->SetAsInteger(1);
    code->SetAsFloat(10);
    name->SetAsString("Repetida");
    EXPECT_THROW(table.Post(), Exception);
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_EQ(name->AsString(), "Repetida");
    EXPECT_EQ(code->AsFloat(), 10.0);
    // The refused record is still pending and is not part of the count.
    EXPECT_EQ(table.RecordCount(), 4);

    // Without this the move to the last record would try to post the modified insert again and
    // raise.
    table.Cancel();
    table.Last();
    table.Edit();
    name->SetAsString("Zapatos");
    EXPECT_THROW(table.Post(), Exception);
    EXPECT_EQ(table.State(), dsEdit);
    EXPECT_EQ(name->AsString(), "Zapatos");
    refuse = false;
    table.Post();
    EXPECT_EQ(names().last(), "Zapatos");
}

TEST_F(Table, ErrorInOnNewRecordAbandonsTheInsert) {
    table.OnNewRecord = [](TDataSet*) { throw Exception("no"); };
    // The exception reaches the caller after the half-made record is dropped, so no Cancel is
    // needed.
    EXPECT_THROW(table.Append(), Exception);
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.RecordCount(), 4);
}

TEST_F(Table, EditOfAnEmptyDataSetInsertsAndPostInBrowseStateRaises) {
    EXPECT_THROW(table.Post(), EDatabaseError);
    // Ends because each Delete leaves the cursor on a remaining record until none is left.
    while (!table.IsEmpty())
        table.Delete();
    EXPECT_TRUE(table.Eof() && table.Bof());
    EXPECT_THROW(table.Delete(), EDatabaseError);
    // With no record to edit, Edit starts an insert, and that pending record alone makes IsEmpty
    // false.
    table.Edit();
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_FALSE(table.IsEmpty());
    table.Close();
    EXPECT_THROW(table.Edit(), EDatabaseError);
    EXPECT_THROW(table.Next(), EDatabaseError);
}

TEST_F(Table, CursorReportsBofEofAndPosition) {
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(table.RecNo(), 1);
    table.Prior();
    EXPECT_TRUE(table.Bof());
    // MoveBy returns the steps really made: 2 from record 1 reaches record 3. Asking for 5 more
    // makes only 1, stops on record 4 and sets Eof.
    EXPECT_EQ(table.MoveBy(2), 2);
    EXPECT_FALSE(table.Bof() || table.Eof());
    EXPECT_EQ(table.MoveBy(5), 1);
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 4);
    EXPECT_EQ(name->AsString(), "Botas");
    table.Next();
    EXPECT_EQ(table.RecNo(), 4);
    // Field names are matched without regard to case.
    EXPECT_EQ(table.FieldValues("nom_pren"), QVariant("Botas"));
    // A plain throw check could not look at the message; the added failure covers the case where
    // nothing is raised.
    try {
        table.FieldByName("NOM_EMPL");
        ADD_FAILURE();
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), "Campo 'NOM_EMPL' no encontrado");
    }
    EXPECT_EQ(table.FindField("NOM_EMPL"), nullptr);
}

struct LocateCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    QString keyFields;
    QVariantList values;
    LocateOptions options;
    int recNo; // 0: not found
};

class Locate : public Table, public ::testing::WithParamInterface<LocateCase> {};

TEST_P(Locate, FindsTheFirstMatchingRecord) {
    // Starting on record 4 shows that the search begins at the first record and not at the cursor,
    // and gives a failed search a position to keep.
    table.Last();
    const LocateCase& c = GetParam();
    EXPECT_EQ(table.Locate(c.keyFields, c.values, c.options), c.recNo != 0);
    EXPECT_EQ(table.RecNo(), c.recNo != 0 ? c.recNo : 4) << "a failed locate does not move";
}

// "CAMISE" with both options skips "Camisa", whose sixth letter differs, and finds "camiseta" at
// 2. Numeric fields compare as numbers even with the partial option: "12" finds 12 at record 2,
// while 1 finds nothing although 10, 12 and 120 begin with that digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, Locate,
    ::testing::Values(LocateCase{"ExactText", "NOM_PREN", {"camiseta"}, {}, 2},
                      LocateCase{"TextIsCaseSensitive", "NOM_PREN", {"CAMISETA"}, {}, 0},
                      LocateCase{"CaseInsensitive", "NOM_PREN", {"CAMISETA"}, loCaseInsensitive, 2},
                      LocateCase{"PartialIsAPrefix", "NOM_PREN", {"Cami"}, loPartialKey, 1},
                      LocateCase{"PartialNotInside", "NOM_PREN", {"amis"}, loPartialKey, 0},
                      LocateCase{"PartialAndCaseInsensitive",
                                 "NOM_PREN",
                                 {"CAMISE"},
                                 loPartialKey | loCaseInsensitive,
                                 2},
                      LocateCase{"TrailingBlanksOfFixedText", "NOM_PREN", {"Overol  "}, {}, 3},
                      LocateCase{"Number", "COD_PREN", {12}, {}, 2},
                      LocateCase{"NumberFromText", "COD_PREN", {"12.0"}, {}, 2},
                      LocateCase{"NumberIsNoPrefix", "COD_PREN", {"12"}, loPartialKey, 2},
                      LocateCase{"NumberPartialIsStillExact", "COD_PREN", {1}, loPartialKey, 0},
                      LocateCase{"TwoKeys", "COD_EMPR;COD_PREN", {2, 120}, {}, 3},
                      LocateCase{"TwoKeysNoMatch", "COD_EMPR;COD_PREN", {1, 120}, {}, 0}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(Table, LocateWithATextThatIsNoNumberOnANumericFieldRaises) {
    EXPECT_THROW(table.Locate("COD_PREN", QVariant("abc")), EConvertError);
    // Two key fields need two values; a shorter list raises instead of matching on the first key
    // alone.
    EXPECT_THROW(table.Locate("COD_PREN;COD_EMPR", QVariantList{1}), EDatabaseError);
}

TEST_F(Table, LookupReadsAnotherRecordWithoutMoving) {
    table.SetRecNo(2);
    EXPECT_EQ(table.Lookup("COD_EMPR;COD_PREN", {2, 120}, "NOM_PREN"), QVariant("Overol"));
    // No match gives an invalid variant, not an exception.
    EXPECT_FALSE(table.Lookup("COD_PREN", {99}, "NOM_PREN").isValid());
    EXPECT_EQ(table.RecNo(), 2);
}

TEST_F(Table, FilterIsStoredOffAndHidesRecordsWhenSwitchedOn) {
    table.SetFilter("COD_EMPR > 0");
    EXPECT_EQ(table.RecordCount(), 4);
    table.SetFiltered(true);
    // Once the filter is on, the count covers visible records only: "Botas" with company 0 drops
    // out.
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(names(), QStringList({"Camisa", "camiseta", "Overol"}));
    // A new filter text takes effect at once while filtering is on.
    table.SetFilter("NOM_PREN = 'Overol'");
    EXPECT_EQ(names(), QStringList({"Overol"}));
    table.Delete();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_THROW(table.SetFilter("COD_EMPR >"), EDatabaseError);
    // A text that does not parse leaves the previous filter in force.
    EXPECT_EQ(table.Filter(), "NOM_PREN = 'Overol'");
    table.SetFiltered(false);
    // Switching the filter off shows that the delete removed "Overol" itself and not just its
    // view.
    EXPECT_EQ(names(), QStringList({"Camisa", "camiseta", "Botas"}));
}

TEST_F(Table, FilterComparisonsKeepTheRecordsEqualToTheValueWhereTheyShould) {
    // The bounds are values stored in the rows (companies 1, 1, 2, 0 and codes 10, 12, 120, 7), so
    // an operator that wrongly kept or lost equality would change the list.
    const struct {
        const char* filter;
        QStringList names;
    } cases[] = {
        {"COD_EMPR <= 1", {"Camisa", "camiseta", "Botas"}},
        {"COD_EMPR < 1", {"Botas"}},
        {"COD_EMPR >= 1", {"Camisa", "camiseta", "Overol"}},
        {"COD_EMPR > 1", {"Overol"}},
        {"COD_PREN >= 12", {"camiseta", "Overol"}},
        {"COD_PREN <= 10", {"Camisa", "Botas"}},
        {"COD_PREN <> 12", {"Camisa", "Overol", "Botas"}},
        // Text compares by character codes: capitals before small letters.
        {"NOM_PREN <= 'Camisa'", {"Camisa", "Botas"}},
        {"NOM_PREN >= 'Overol'", {"camiseta", "Overol"}},
        {"NOM_PREN < 'Camisa'", {"Botas"}},
    };
    table.SetFiltered(true);
    for (const auto& c : cases) {
        table.SetFilter(QString::fromLatin1(c.filter));
        EXPECT_EQ(names(), c.names) << c.filter;
    }
}

TEST_F(Table, DisplayRowsShowTheRecordBeingInsertedAndEdited) {
    table.SetRecNo(2);
    table.Insert();
    name->SetAsString("Nueva");
    // Display rows count the pending insert and are numbered from 0: record 2 is row 1, "camiseta"
    // moves to row 2 and "Botas", code 7, to row 4.
    EXPECT_EQ(table.DisplayRowCount(), 5);
    EXPECT_EQ(table.DisplayRow(), 1);
    EXPECT_EQ(table.DisplayText(1, name), "Nueva");
    EXPECT_EQ(table.DisplayText(2, name), "camiseta");
    EXPECT_EQ(table.DisplayText(4, code), "7");
    table.Cancel();
    EXPECT_EQ(table.DisplayRowCount(), 4);
    table.Edit();
    name->SetAsString("Editada");
    EXPECT_EQ(table.DisplayText(1, name), "Editada");
    // A row past the end gives empty text instead of an error.
    EXPECT_TRUE(table.DisplayText(9, name).isEmpty());
}

TEST_F(Table, FieldsCannotJoinAnOpenDataSetNorRepeatAName) {
    auto* late = new TIntegerField(&table);
    late->SetFieldName("LATE");
    EXPECT_THROW(late->SetDataSet(&table), EDatabaseError);
    // Closed first, so that only the repeated name, compared without case, can be the reason for
    // the refusal.
    table.Close();
    auto* twin = new TIntegerField(&table);
    twin->SetFieldName("cod_empr");
    EXPECT_THROW(twin->SetDataSet(&table), EDatabaseError);
}

} // namespace
