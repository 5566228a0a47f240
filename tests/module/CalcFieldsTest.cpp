/*
 * Checks the texts calculated for each record of QryRlEmtal, namely the applicant's name, the
 * garment's name and the size description, against the codes they derive from. The tests go to a
 * record or start an insert or edit, change the codes and read the texts back before anything is
 * posted. The requests taken from the fixture show what each provider was asked. Tests that insert
 * or edit cancel at the end, so the dataset keeps its records.
 */
#include "ModuleFixture.h"

#include "DRlEmtal.h"

#include "host/core/Application.h"

namespace {

class CalcFields : public ModuleFixture {
protected:
    host::SClientDataSet* q() const { return DtmRlEmtal->QryRlEmtal; }
    QString text(const char* name) const {
        return q()->FieldByName(QString::fromLatin1(name))->AsString();
    }
    // Both codes are needed, since applicant 100 has a record for garment 1 and another for
    // garment 2. A failed assertion leaves only this helper, not the calling test.
    void go(double applicant, double garment) {
        ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {applicant, garment}));
    }
};

TEST_F(CalcFields, ShowNamesOfTheCodesWithTheExactStatements) {
    // Discards the requests made so far, so that the later call returns those of this test.
    take();
    go(100, 1);
    EXPECT_EQ(text("DtfNomEmpleado"), QStringLiteral("ANA MARIA PEREZ GOMEZ"));
    EXPECT_EQ(text("DtfNomPrenda"), QStringLiteral("CAMISA"));
    EXPECT_EQ(text("DtfNmbTalPren"), QStringLiteral("MEDIANA"));

    q()->Refresh(); // recalculates the current record: three statements, nothing cached
    go(100, 1);
    const QList<Request> sent = take();
    // Searches from the end because a provider may be asked more than once, by the refresh and
    // again by the move. If nothing is found, the test is marked as failed and an empty request is
    // returned, which the following checks can still read.
    const auto last = [&](const char* provider) {
        for (qsizetype i = sent.size() - 1; i >= 0; --i)
            if (sent[i].provider == QLatin1String(provider))
                return sent[i];
        ADD_FAILURE() << "no request to " << provider;
        return Request{};
    };
    EXPECT_EQ(last("DtsPTemporal").commandText,
              QStringLiteral("SELECT BD.NOM_EMPL, BD.APE_EMPL FROM RL_EMPLE BD WHERE "
                             "BD.COD_EMPR = 1 AND BD.COD_EMPL = 100"));
    // The three lookups differ in form: the applicant's codes are written into the statement, the
    // garment sends parameters without any text, and the size sends a text with parameters.
    const Request garment = last("DtsPBiPrend");
    EXPECT_TRUE(garment.commandText.isEmpty());
    ASSERT_EQ(garment.params.size(), 2);
    EXPECT_EQ(garment.params[0].name, QStringLiteral("PCODPREN"));
    EXPECT_EQ(garment.params[0].value, QVariant(1.0));
    EXPECT_EQ(garment.params[1].name, QStringLiteral("PCODEMPR"));
    EXPECT_EQ(garment.params[1].value.toInt(), 1);
    const Request size = last("DtsPNomTalpren");
    EXPECT_EQ(size.commandText,
              QStringLiteral("SELECT DES_TALL\r\nFROM BI_PRTAL\r\nWHERE COD_EMPR = :P_COD_EMPR\r\n"
                             "  AND COD_PREN = :P_COD_PREN\r\n  AND COD_TALL = :P_COD_TALL\r\n"));
    EXPECT_EQ(size.param("P_COD_TALL"), QVariant(QStringLiteral("M")));
}

TEST_F(CalcFields, MissingCodesAndUnknownApplicantGiveEmptyTexts) {
    // A new record has null codes, so all three texts start empty.
    q()->Insert();
    EXPECT_TRUE(text("DtfNomEmpleado").isEmpty());
    EXPECT_TRUE(text("DtfNomPrenda").isEmpty());
    EXPECT_TRUE(text("DtfNmbTalPren").isEmpty());
    // No applicant has code 999, which must give an empty name and not an error.
    q()->FieldByName(QStringLiteral("COD_EMPL"))->SetAsFloat(999);
    q()->FieldByName(QStringLiteral("COD_PREN"))->SetAsFloat(3); // a garment without sizes
    EXPECT_TRUE(text("DtfNomEmpleado").isEmpty());
    EXPECT_EQ(text("DtfNomPrenda"), QStringLiteral("BOTAS"));
    EXPECT_TRUE(text("DtfNmbTalPren").isEmpty());
    q()->Cancel();
}

TEST_F(CalcFields, CombinedNameIsCutToSixtyCharacters) {
    q()->Insert();
    q()->FieldByName(QStringLiteral("COD_EMPL"))->SetAsFloat(300);
    // The full name has 70 characters; the first 60 end inside a word, at "TORRE MONTESI".
    const QString full =
        QStringLiteral("MARIA DE LOS ANGELES CAROLINA VALDERRAMA DE LA TORRE MONTESINOS DE OCA");
    ASSERT_GT(full.size(), 60);
    EXPECT_EQ(text("DtfNomEmpleado"), full.left(60));
    q()->Cancel();
}

TEST_F(CalcFields, DerivedTextsKeepEveryLetterAndTheirBlanks) {
    // In the second case the names take 40 characters, a blank 1, ECHEVERRIA 10, a blank 1 and
    // MONTOYA 7, which makes 59; character 60 is the blank before LOPEZ. Trimming the result would
    // therefore break the comparison.
    const struct {
        double code;
        const char* names;
        const char* surnames;
        const char* shown;
    } cases[] = {
        {401, "ŁUKASZ", "ŻÓŁW", "ŁUKASZ ŻÓŁW"},
        // The cut at 60 characters ends in a blank, which stays.
        {402, "MARIA JOSEFINA DEL ROSARIO DE LAS NIEVES", "ECHEVERRIA MONTOYA LOPEZ",
         "MARIA JOSEFINA DEL ROSARIO DE LAS NIEVES ECHEVERRIA MONTOYA "},
    };
    for (const auto& c : cases) {
        // The applicant is stored directly in the database first, so that setting the code below
        // finds it.
        sql(QStringLiteral("INSERT INTO RL_EMPLE VALUES (1, %1, '%2', '%3')")
                .arg(c.code)
                .arg(QString::fromUtf8(c.names), QString::fromUtf8(c.surnames)));
        q()->Insert();
        q()->FieldByName(QStringLiteral("COD_EMPL"))->SetAsFloat(c.code);
        EXPECT_EQ(text("DtfNomEmpleado"), QString::fromUtf8(c.shown)) << c.code;
        q()->Cancel();
    }
}

TEST_F(CalcFields, GarmentFromTheCurrentCompanySizeFromTheRecordsCompany) {
    host::Application()->Tag = 2; // the records shown stay those of company 1
    // The refresh recalculates the texts under the new company. Garment 1 and applicant 100 are
    // then looked up in company 2, while the size is still described from company 1, to which the
    // record belongs.
    q()->Refresh();
    go(100, 1);
    EXPECT_EQ(text("DtfNomPrenda"), QStringLiteral("CAMISA DE LINO"));
    EXPECT_EQ(text("DtfNmbTalPren"), QStringLiteral("MEDIANA"));
    EXPECT_EQ(text("DtfNomEmpleado"), QStringLiteral("PEDRO DIAZ"));
}

TEST_F(CalcFields, RemovingTheSizeDuringAnEditEmptiesItsDescription) {
    go(100, 2);
    // Makes sure that there is a description to lose before the size is cleared.
    ASSERT_EQ(text("DtfNmbTalPren"), QStringLiteral("TREINTA Y DOS"));
    q()->Edit();
    q()->FieldByName(QStringLiteral("COD_TALL"))->Clear();
    EXPECT_TRUE(text("DtfNmbTalPren").isEmpty());
    // The garment code was not touched, so its name must survive the recalculation.
    EXPECT_EQ(text("DtfNomPrenda"), QStringLiteral("PANTALON"));
    q()->Cancel();
}

} // namespace
