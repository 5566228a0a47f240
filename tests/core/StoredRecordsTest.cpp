// Records kept in typed storage: every field kind reads back what was posted, nulls included,
// and locate compares the stored values of one column as it compares their variants.
#include "MemoryTable.h"

#include "host/core/Exceptions.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace host;
using testing_support::addField;
using testing_support::appendRows;

namespace {

// The 250 milliseconds check that stored moments keep more than whole seconds, although their text
// form shows only seconds.
const QDateTime kMorning(QDate(2024, 3, 1), QTime(9, 30, 15, 250));
// Midnight lets a key given as a date without time match this value.
const QDateTime kMidnight(QDate(2023, 12, 31), QTime(0, 0));

// One field of every kind; the third record is null everywhere.
class Kinds : public ::testing::Test {
protected:
    void SetUp() override {
        small = addField<TSmallintField>(table, "S");
        whole = addField<TIntegerField>(table, "I");
        real = addField<TFloatField>(table, "F");
        money = addField<TCurrencyField>(table, "C");
        moment = addField<TDateTimeField>(table, "D");
        text = addField<TStringField>(table, "T", 10);
        wide = addField<TWideStringField>(table, "W");
        bytes = addField<TBlobField>(table, "B");
        table.CreateDataSet();
        // The first row takes the lowest 16-bit and the highest 32-bit integer, and bytes that
        // begin with zero, hence the explicit length. The empty third row assigns nothing, so its
        // fields stay null. The fourth repeats values of earlier rows, which shows that searches
        // stop at the first match.
        appendRows(table, {{-32768, 2147483647, 1.5, "12.3456", kMorning, "Camisa", "Ñandú",
                            QByteArray("\x00\x01", 2)},
                           {7, -1, -0.25, "0", kMidnight, "camiseta", "Camisa", QByteArray("x")},
                           {},
                           {7, 3, 1.5, "-5", kMorning, "Camisa", "", QByteArray("x")}});
    }

    SClientDataSet table;
    TField* small = nullptr;
    TField* whole = nullptr;
    TField* real = nullptr;
    TField* money = nullptr;
    TField* moment = nullptr;
    TField* text = nullptr;
    TField* wide = nullptr;
    TField* bytes = nullptr;
};

TEST_F(Kinds, EveryKindReadsBackInItsFieldsFormWithNulls) {
    table.First();
    EXPECT_EQ(small->AsVariant(), QVariant::fromValue(qint16(-32768)));
    EXPECT_EQ(whole->AsVariant(), QVariant(2147483647));
    EXPECT_EQ(real->AsVariant(), QVariant(1.5));
    // Currency is held as an integer scaled by 10000, so 12.3456 is 123456 exactly.
    EXPECT_EQ(money->AsVariant().value<Currency>().scaled(), 123456);
    EXPECT_EQ(moment->AsDateTime(), kMorning);
    EXPECT_EQ(text->AsVariant(), QVariant("Camisa"));
    EXPECT_EQ(wide->AsString(), "Ñandú");
    EXPECT_EQ(bytes->AsVariant(), QVariant(QByteArray("\x00\x01", 2)));
    table.SetRecNo(3);
    for (const TField* field : table.Fields())
        EXPECT_FALSE(field->AsVariant().isValid()) << field->FieldName().toStdString();
    table.Last();
    // The row was given an empty string, not a null, and still reads back as null.
    EXPECT_TRUE(wide->IsNull()) << "empty text is null";
    EXPECT_EQ(money->AsString(), "-5");
}

TEST_F(Kinds, EditInsertAndDeleteKeepTheOtherRecordsInPlace) {
    table.SetRecNo(2);
    table.Edit();
    text->SetAsString("Nueva");
    moment->Clear();
    table.Post();
    // The insert goes in front of the record just edited, which becomes number 3 and the all-null
    // one number 4.
    table.SetRecNo(2);
    table.Insert();
    whole->SetAsInteger(42);
    table.Post();
    // Record 5 is the original fourth row; deleting it leaves the null record last, seen as "//"
    // below.
    table.Last();
    table.Delete();
    QStringList seen;
    for (table.First(); !table.Eof(); table.Next())
        seen << text->AsString() + "/" + whole->AsString() + "/" + moment->AsString();
    EXPECT_EQ(seen,
              QStringList({"Camisa/2147483647/01/03/2024 09:30:15", "/42/", "Nueva/-1/", "//"}));
}

TEST_F(Kinds, DeletingARecordKeepsTheNullsOfTheRecordsAfterIt) {
    const auto records = [&] {
        QStringList rows;
        for (table.First(); !table.Eof(); table.Next()) {
            QStringList row;
            // Nulls are written out as a word, so a null that turned into zero or empty text after
            // a move would show in the comparison.
            for (const TField* field : table.Fields())
                row << (field->IsNull() ? QStringLiteral("null") : field->AsString());
            rows << row.join(u'/');
        }
        return rows;
    };
    QStringList expected = records();
    // A record before the one that is null everywhere, then that one: each time the records
    // after it move up with their nulls.
    for (const int deleted : {2, 2}) {
        // The first pass brings the all-null record from 3 to 2, so the same number removes it in
        // the second. Four records become three, then two.
        table.SetRecNo(deleted);
        table.Delete();
        expected.removeAt(deleted - 1);
        EXPECT_EQ(records(), expected);
    }
}

// Numbered texts "n1" to "n<records>" that come in batches of 100 after the first 100; changes
// are stored as applied.
class TextsInBatches : public TDataSet {
public:
    explicit TextsInBatches(int records) : records_(records) {}

protected:
    appserver::ResultSet InternalOpen() override {
        // Opening delivers columns but no rows, and restarts the numbering so that a second
        // opening would begin at "n1" again.
        next_ = 1;
        return {{{"NUM", appserver::ColumnType::Integer}, {"NOMBRE"}}, {}};
    }
    int InternalFetch(int count, appserver::RowSink& sink) override {
        int fetched = 0;
        // Stops at the requested count, at 100 or at the last record, whichever comes first; with
        // 1000 records the tenth full batch is the last.
        for (; fetched < std::min(count, 100) && next_ <= records_; ++fetched, ++next_) {
            // Values go to the sink in column order, and each row is closed before the next
            // begins.
            sink.integer(next_);
            sink.text(QStringLiteral("n%1").arg(next_).toUtf8());
            sink.endRow();
        }
        return fetched;
    }
    // Becomes false when the next number passes the last record, 1001 for 1000 records.
    bool InternalHasMore() const override { return next_ <= records_; }
    QVariantMap InternalApply(const appserver::RowChange&) override { return {}; }

private:
    int records_;
    int next_ = 1;
};

TEST(TextsPosted, ReadBackAsPostedOnceEveryRecordIsFetched) {
    constexpr int records = 1000;
    TextsInBatches texts(records);
    addField<TIntegerField>(texts, "NUM");
    TField* name = addField<TWideStringField>(texts, "NOMBRE");
    texts.Open();
    // Moving to the last record makes the dataset fetch the remaining batches; the posts below
    // need records 999 and 1000 to be there.
    texts.Last();
    ASSERT_TRUE(texts.AllRecordsFetched());
    // The text fetched last, texts that other records hold and a new one, each posted twice.
    const struct {
        int recNo;
        const char* text;
    } posts[] = {{1, "n1000"}, {2, "n1000"}, {3, "n5"},    {4, "n5"},
                 {5, "nuevo"}, {6, "nuevo"}, {1000, "n1"}, {999, "n1"}};
    QStringList expected;
    for (int i = 1; i <= records; ++i)
        expected << QStringLiteral("n%1").arg(i);
    // Order matters: record 1 has already become "n1000" when "n1" is posted to records 1000 and
    // 999, so by then no record holds that text any more. The expected list follows the same
    // order.
    for (const auto& post : posts) {
        texts.SetRecNo(post.recNo);
        texts.Edit();
        name->SetAsString(QString::fromLatin1(post.text));
        texts.Post();
        expected[post.recNo - 1] = QString::fromLatin1(post.text);
    }
    QStringList names;
    for (texts.First(); !texts.Eof(); texts.Next())
        names << name->AsString();
    EXPECT_EQ(names, expected);
}

struct KeyCase {
    const char* name;
    const char* field;
    // An invalid variant searches for a null.
    QVariant key;
    LocateOptions options;
    int recNo; // 0: not found
};

class LocateInPlace : public Kinds, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(LocateInPlace, FindsWhatTheVariantComparisonFinds) {
    const KeyCase& c = GetParam();
    // Record 4 shares several values with earlier rows, so starting there would expose a search
    // that begins at the cursor.
    table.Last();
    EXPECT_EQ(table.Locate(c.field, c.key, c.options), c.recNo != 0);
    EXPECT_EQ(table.RecNo(), c.recNo != 0 ? c.recNo : 4);
}

// 3.5 must not be cut to the 3 of record 4, and a zero key must not match the null of record 3. An
// empty text does find that record, because empty text counts as null. The value 7 is in records 2
// and 4, and the first one wins.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LocateInPlace,
    ::testing::Values(
        KeyCase{"SmallintLimit", "S", -32768, {}, 1}, KeyCase{"SmallintSecond", "S", 7, {}, 2},
        KeyCase{"SmallintNull", "S", QVariant(), {}, 3},
        KeyCase{"IntegerFromText", "I", "-1", {}, 2}, KeyCase{"IntegerFraction", "I", 3.5, {}, 0},
        KeyCase{"Float", "F", -0.25, {}, 2}, KeyCase{"FloatZeroIsNotNull", "F", 0, {}, 0},
        KeyCase{"Currency", "C", 12.3456, {}, 1}, KeyCase{"CurrencyZero", "C", "0", {}, 2},
        KeyCase{"DateTime", "D", kMidnight, {}, 2},
        KeyCase{"DateTimeFromText", "D", "31/12/2023", {}, 2},
        KeyCase{"DateTimeNull", "D", QVariant(), {}, 3},
        KeyCase{"TextCaseInsensitivePrefix", "T", "CAMISE", loCaseInsensitive | loPartialKey, 2},
        KeyCase{"TextExactRepeated", "T", "Camisa", {}, 1},
        KeyCase{"EmptyTextIsNull", "T", "", {}, 3},
        KeyCase{"WideAccents", "W", "ñandú", loCaseInsensitive, 1},
        KeyCase{"Bytes", "B", QByteArray("x"), {}, 2}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(Kinds, LocateSeesEditsAndOnlyTheFilteredRecords) {
    table.SetRecNo(4);
    table.Edit();
    text->SetAsString("Zapato");
    table.Post();
    EXPECT_TRUE(table.Locate("T", "zap", loCaseInsensitive | loPartialKey));
    EXPECT_EQ(table.RecNo(), 4);
    // Leaves records 2 and 4 visible, renumbered 1 and 2.
    table.SetFilter("S = 7");
    table.SetFiltered(true);
    // Record 1 also holds 1.5 but is hidden, so the match is the original fourth record, now
    // number 2.
    EXPECT_TRUE(table.Locate("F", 1.5));
    EXPECT_EQ(table.RecNo(), 2) << "the second of the two records the filter shows";
    EXPECT_FALSE(table.Locate("S", -32768));
    EXPECT_TRUE(table.Locate("S;T", {7, "Zapato"}));
    EXPECT_EQ(table.RecNo(), 2);
    // Text that is no date raises a conversion error instead of counting as not found.
    EXPECT_THROW(table.Locate("D", "mañana"), EConvertError);
}

} // namespace
