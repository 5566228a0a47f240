// Searching in the lookup dialog: incremental search on numbers and text, refused text, another
// column and the search by value.
#include "LookupFixture.h"

#include "host/widgets/QsCmbCodigo.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace lookup_testing {
namespace {

// The position (from 1) of the first value that begins with `prefix`, case aside; 0 when none.
int firstStartingWith(const QStringList& values, const QString& prefix) {
    // Counts from 1 to be comparable with RecNo. The first match in list order wins, as the
    // dialog's search is expected to do.
    for (int i = 0; i < values.size(); ++i) {
        if (values.at(i).startsWith(prefix, Qt::CaseInsensitive))
            return i + 1;
    }
    return 0;
}

TEST_F(LookupTest, NumericSearchMatchesTheWholeNumberAndRefusesALetter) {
    applicantLookup();
    runLookup([&](TCaptura& dialog) {
        const QStringList codes = columnValues(QStringLiteral("COD_EMPL"));
        // The last code is sought so that a hit moves the cursor visibly away from row 1. For a
        // code 1234, typing 123 must stay on row 1 and the 4 must jump to the end. This relies on
        // the shortened number not being a code in the list itself.
        const QString sought = codes.last();
        // Filled beforehand so that the later check can see it emptied.
        dialog.edtValor->setText(QStringLiteral("algo"));

        typeText(dialog.edtBusqueda, sought.left(sought.size() - 1));
        // A number is never matched by its beginning.
        EXPECT_EQ(dialog.CdsTmp->RecNo(), 1);
        typeText(dialog.edtBusqueda, sought.right(1));
        EXPECT_EQ(dialog.CdsTmp->RecNo(), codes.size());

        // Going back to the first row makes the repeated search visible: without it the cursor
        // would already be on the sought row.
        dialog.CdsTmp->First();
        typeText(dialog.edtBusqueda, QStringLiteral("x"));
        EXPECT_EQ(dialog.edtBusqueda->text(), sought);
        EXPECT_TRUE(dialog.edtValor->text().isEmpty());
        // Restoring the digits searched for them again.
        EXPECT_EQ(current(QStringLiteral("COD_EMPL")), sought);
    });
    EXPECT_TRUE(sink.messages.isEmpty());
    // The search text is global and outlives the lookup; FinalizarDLLUFORM is what empties it.
    EXPECT_FALSE(gStBusqueda.isEmpty());
    FinalizarDLLUFORM();
    EXPECT_TRUE(gStBusqueda.isEmpty());
}

TEST_F(LookupTest, TextSearchMatchesTheBeginningWhateverTheCaseAndNarrows) {
    applicantLookup();
    runLookup([&](TCaptura& dialog) {
        choose(1);
        const QStringList surnames = columnValues(QStringLiteral("APE_EMPL"));
        const QString sought = surnames.last().toLower();
        // Each longer prefix may point to a later row: a first letter can match an earlier
        // surname, and further letters narrow it down. The lower-case input also proves that case
        // is ignored.
        for (int typed = 1; typed <= sought.size(); ++typed) {
            typeText(dialog.edtBusqueda, sought.mid(typed - 1, 1));
            EXPECT_EQ(dialog.CdsTmp->RecNo(), firstStartingWith(surnames, sought.left(typed)))
                << qPrintable(sought.left(typed));
        }
        EXPECT_EQ(current(QStringLiteral("APE_EMPL")).toLower(), sought);

        // No match, an emptied field and another column leave the row where it is.
        const int found = dialog.CdsTmp->RecNo();
        // The letters are added to a complete surname, so no value can begin with the result.
        typeText(dialog.edtBusqueda, QStringLiteral("zzz"));
        EXPECT_EQ(dialog.CdsTmp->RecNo(), found);
        dialog.edtBusqueda->clear();
        EXPECT_EQ(dialog.CdsTmp->RecNo(), found);
        dialog.edtBusqueda->setText(QStringLiteral("a"));
        dialog.edtValor->setText(QStringLiteral("b"));
        // Read after the two setText calls, because changing the search text may itself move the
        // row.
        const int before = dialog.CdsTmp->RecNo();
        choose(2);
        EXPECT_TRUE(dialog.edtBusqueda->text().isEmpty());
        EXPECT_TRUE(dialog.edtValor->text().isEmpty());
        EXPECT_EQ(dialog.CdsTmp->RecNo(), before);
    });
}

TEST_F(LookupTest, SearchByValueHandsTheWholeValueToTheIncrementalSearch) {
    applicantLookup();
    runLookup([&](TCaptura& dialog) {
        const QStringList codes = columnValues(QStringLiteral("COD_EMPL"));
        ASSERT_GE(codes.size(), 3);
        dialog.edtValor->setText(codes.at(2));
        QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(dialog.edtBusqueda->text(), codes.at(2));
        EXPECT_EQ(dialog.CdsTmp->RecNo(), 3);

        // A value with a letter is refused without a message: the value field is emptied, while
        // the earlier search text and row 3 remain.
        dialog.edtValor->setText(QStringLiteral("12x"));
        QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(dialog.edtBusqueda->text(), codes.at(2));
        EXPECT_TRUE(dialog.edtValor->text().isEmpty());
        EXPECT_EQ(dialog.CdsTmp->RecNo(), 3);

        // The value field is now empty, so this click hands over an empty text, which clears the
        // search but keeps the row.
        QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
        EXPECT_TRUE(dialog.edtBusqueda->text().isEmpty());
        EXPECT_EQ(dialog.CdsTmp->RecNo(), 3);
    });
    EXPECT_TRUE(sink.messages.isEmpty());
}

} // namespace
} // namespace lookup_testing
