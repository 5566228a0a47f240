/*
 * Checks what typed fields do to a value on its way in and out: conversion, rounding, cutting,
 * formatting and refusal, together with the four-decimal Currency value behind money fields. The
 * field tests share one record that has been appended but not posted, since values can be assigned
 * only in edit or insert state. A setter converts to the field's own type, so tests write in one
 * form and read back in another. Refusals are checked by exception type and, in several places, by
 * exact message.
 */
#include "MemoryTable.h"

#include "host/core/Exceptions.h"
#include "host/core/data/Currency.h"

#include <gtest/gtest.h>

using namespace host;
using testing_support::addField;

namespace {

// The scaled value is the amount times 10000, held as an integer. So 1.23456 becomes 12345.6,
// rounds to 12346 and is written 1.2346. Surrounding blanks and a plus sign are accepted, and
// trailing zeros are not written.
TEST(Currency, ReadsRoundsAndWritesFourDecimals) {
    struct Case {
        QString text;
        qint64 scaled;
        QString shown;
    };
    for (const Case& c :
         {Case{"12.5", 125000, "12.5"}, Case{"-0.0001", -1, "-0.0001"}, Case{"100", 1000000, "100"},
          Case{"1.23456", 12346, "1.2346"}, Case{" +7.10 ", 71000, "7.1"}}) {
        const Currency value = Currency::fromString(c.text);
        EXPECT_EQ(value.scaled(), c.scaled) << c.text.toStdString();
        EXPECT_EQ(value.toString(), c.shown) << c.text.toStdString();
    }
    EXPECT_EQ(Currency::fromDouble(0.1).toString(), "0.1");
    // Halves round away from zero: -20000.5 becomes -20001.
    EXPECT_EQ(Currency::fromDouble(-2.00005).scaled(), -20001);
    EXPECT_DOUBLE_EQ(QVariant::fromValue(Currency::fromString("3.25")).toDouble(), 3.25);
    EXPECT_LT(Currency::fromString("1"), Currency::fromString("1.0001"));
    // Exponents are refused here, although 1e5 is a valid floating point text, and so is a sign
    // without digits.
    for (const char* bad : {"", "abc", "1.2.3", "1e5", "-"})
        EXPECT_THROW(Currency::fromString(bad), EConvertError) << bad;
}

// Every field kind on one in-memory record in insert state.
class Fields : public ::testing::Test {
protected:
    // The sizes 3 and 5 are the lengths at which the two text fields cut.
    void SetUp() override {
        text = addField<TStringField>(table, "TXT", 3);
        wide = addField<TWideStringField>(table, "WID", 5);
        small = addField<TSmallintField>(table, "SML");
        integer = addField<TIntegerField>(table, "INTG");
        number = addField<TFloatField>(table, "FLT");
        money = addField<TCurrencyField>(table, "CUR");
        moment = addField<TDateTimeField>(table, "DTT");
        blob = addField<TBlobField>(table, "BLB");
        picture = addField<TGraphicField>(table, "IMG");
        table.CreateDataSet();
        // Leaves the record in insert state, without which each assignment below would raise.
        table.Append();
    }

    SClientDataSet table;
    TField* text = nullptr;
    TField* wide = nullptr;
    TField* small = nullptr;
    TField* integer = nullptr;
    TField* number = nullptr;
    TField* money = nullptr;
    TField* moment = nullptr;
    TBlobField* blob = nullptr;
    TField* picture = nullptr;
};

// Cutting comes before trimming: A, two blanks and B is first cut to A and two blanks, then
// trimmed to A. A character without a single-byte form, such as the euro sign, becomes a question
// mark, while ñ and é take one place each. Text that ends up empty is stored as null.
TEST_F(Fields, FixedTextIsSingleByteCutAndWithoutTrailingBlanks) {
    struct Case {
        QString in;
        QVariant out;
    };
    for (const Case& c :
         {Case{"ABCDEF", "ABC"}, Case{"AB ", "AB"}, Case{"A  B", "A"}, Case{"ñé", "ñé"},
          Case{"€x", "?x"}, Case{"   ", QVariant()}, Case{"", QVariant()}}) {
        text->SetAsString(c.in);
        EXPECT_EQ(text->AsVariant(), c.out) << c.in.toStdString();
    }
    // The number is first written as 12.5 and then cut to three characters like any other text.
    text->SetAsFloat(12.5);
    EXPECT_EQ(text->AsString(), "12.");
    EXPECT_EQ(text->DisplayWidth(), 3);
    // The label is the field name until one is set.
    EXPECT_EQ(text->DisplayLabel(), "TXT");
    text->SetDisplayLabel("Talla");
    EXPECT_EQ(text->DisplayLabel(), "Talla");
}

TEST_F(Fields, WideTextIsCutButKeepsBlanksAndAnyCharacter) {
    wide->SetAsString("ABCDEFG");
    EXPECT_EQ(wide->AsString(), "ABCDE");
    // Exactly five characters with the two final blanks, so it fits whole and shows that nothing
    // is trimmed.
    wide->SetAsString("€ a  ");
    EXPECT_EQ(wide->AsString(), "€ a  ");
}

TEST_F(Fields, NumbersConvertFromTextAndRefuseWhatIsNoNumber) {
    small->SetAsString(" 12 ");
    EXPECT_EQ(small->AsVariant().typeId(), QMetaType::Short);
    EXPECT_EQ(small->AsInteger(), 12);
    // A number with decimals is rounded to the nearest integer, whereas the text 4.5 is refused
    // below.
    integer->SetAsFloat(41.6);
    EXPECT_EQ(integer->AsVariant(), QVariant(42));
    number->SetAsString("1020304050");
    EXPECT_EQ(number->AsString(), "1020304050");
    number->SetAsFloat(2.5);
    EXPECT_EQ(number->AsString(), "2.5");
    number->SetAsFloat(1e20);
    EXPECT_EQ(number->AsString(), "1E20");
    // Empty text clears a numeric field. The null then reads as 0, so only IsNull tells it from a
    // stored zero.
    number->SetAsString("");
    EXPECT_TRUE(number->IsNull());
    EXPECT_EQ(number->AsFloat(), 0.0);

    // Each refused text with its message, which quotes the value and names the field. 40000 is a
    // proper integer but lies outside the 16-bit range, so it gets the range message.
    struct Bad {
        TField* field;
        QString text;
        QString message;
    };
    for (const Bad& b :
         {Bad{small, "abc", "'abc' no es un valor entero válido para el campo 'SML'"},
          Bad{integer, "4.5", "'4.5' no es un valor entero válido para el campo 'INTG'"},
          Bad{number, "abc", "'abc' no es un valor de punto flotante válido para el campo 'FLT'"},
          Bad{money, "1,5", "'1,5' no es un valor de moneda válido para el campo 'CUR'"},
          Bad{moment, "ayer", "'ayer' no es una fecha y hora válida para el campo 'DTT'"},
          Bad{small, "40000",
              "40000 no es un valor válido para el campo 'SML'. El rango permitido es de "
              "-32768 a 32767"}}) {
        // Taken before the attempt, because fields reused from the lines above may already hold a
        // value.
        const QVariant before = b.field->AsVariant();
        try {
            b.field->SetAsString(b.text);
            ADD_FAILURE() << "accepted " << b.text.toStdString();
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.message(), b.message);
        }
        EXPECT_EQ(b.field->AsVariant(), before) << "a refused value leaves the field as it was";
    }
}

// The text itself is accepted by the field; the conversion, and so the error, happens only on
// reading it as a number.
TEST_F(Fields, TextFieldReadAsNumberRaisesConversionError) {
    wide->SetAsString("12");
    EXPECT_EQ(wide->AsInteger(), 12);
    EXPECT_EQ(wide->AsFloat(), 12.0);
    wide->SetAsString("x");
    EXPECT_THROW(wide->AsInteger(), EConvertError);
    EXPECT_THROW(wide->AsFloat(), EConvertError);
}

TEST_F(Fields, CurrencyDateTimeAndBinaryValues) {
    // Times 10000 this is 123456.7, stored as 123457, so the fifth decimal is lost for good.
    money->SetAsString("12.34567");
    EXPECT_EQ(money->AsVariant().value<Currency>().scaled(), 123457);
    EXPECT_EQ(money->AsString(), "12.3457");
    EXPECT_DOUBLE_EQ(money->AsFloat(), 12.3457);
    money->SetAsFloat(0.1);
    EXPECT_EQ(money->AsString(), "0.1");

    moment->SetAsString("31/12/2023 10:20:30");
    EXPECT_EQ(moment->AsDateTime(), QDateTime(QDate(2023, 12, 31), QTime(10, 20, 30)));
    EXPECT_EQ(moment->AsString(), "31/12/2023 10:20:30");
    // A time of midnight is left out of the text.
    moment->SetAsDateTime(QDate(2024, 2, 1).startOfDay());
    EXPECT_EQ(moment->AsString(), "01/02/2024");

    blob->SetAsBytes(QByteArray("\x89PNG", 4));
    EXPECT_EQ(blob->AsBytes(), QByteArray("\x89PNG", 4));
    // Binary fields show a fixed word for their kind in place of their content.
    EXPECT_EQ(blob->DisplayText(), "(BLOB)");
    picture->SetAsVariant(QByteArray("GIF"));
    EXPECT_EQ(picture->DisplayText(), "(GRAPHIC)");
    EXPECT_EQ(picture->DataType(), ftGraphic);
}

TEST_F(Fields, AssignmentNeedsEditOrInsertState) {
    // Posting returns the dataset to browse state, where assignment is refused and the value stays
    // null.
    table.Post();
    try {
        integer->SetAsInteger(1);
        ADD_FAILURE() << "assigned in browse state";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.message(), "El conjunto de datos no está en modo de edición o inserción");
    }
    EXPECT_TRUE(integer->IsNull());
    table.Edit();
    // Read-only applies even though the dataset is now in edit state.
    integer->SetReadOnly(true);
    EXPECT_THROW(integer->SetAsInteger(1), EDatabaseError);
}

// The field was never attached to a dataset, so there is no record to read from or write to.
TEST(FieldsOfNoDataSet, ReadAsNullAndRefuseAssignment) {
    TIntegerField loose;
    loose.SetFieldName("X");
    EXPECT_TRUE(loose.IsNull());
    EXPECT_THROW(loose.SetAsInteger(1), EDatabaseError);
}

} // namespace
