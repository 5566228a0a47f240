/*
 * Checks the lookup helpers of DtmRlEmtal by two things at once: the value they return from the
 * known rows and the exact statement and parameters the server received. Buscar runs a given
 * statement through DtsPGeneral, while BuscarDato and BiEmple compose their own and go through
 * DtsPTemporal. Each check empties the request record, so an empty record after a refused call
 * shows that nothing was sent. The expected texts include line breaks and spacing, so a change in
 * how a statement is composed fails here even if the result stays the same.
 */
#include "ModuleFixture.h"

#include "DRlEmtal.h"

#include "host/core/Exceptions.h"

#include <QDateTime>

namespace {

// Adds the steps these tests share: a clean record at the start, the single statement sent, and a
// refusal with its exact message.
class QueryHelpers : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        // Drops the requests sent while the module loaded; otherwise they would count among those
        // of the first helper call.
        take();
    }
    // The statement of the one request the helper sent.
    QString sentStatement(const char* provider) {
        // Taking one provider's requests clears the others too, so a test can look at only one
        // provider per call.
        const QList<Request> sent = take(QString::fromLatin1(provider));
        EXPECT_EQ(sent.size(), 1);
        // The size check above does not stop the test, so an empty list has to be handled before
        // reading its first entry.
        return sent.isEmpty() ? QString() : sent[0].commandText;
    }
    // Only host::Exception is compared; an exception of another type passes through and fails the
    // test by itself.
    void expectError(const std::function<void()>& call, const QString& message) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const host::Exception& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
};

TEST_F(QueryHelpers, BuscarBindsValuesByKindInPlaceholderOrder) {
    // Counts the applicants of all companies: three in company 1, one in company 2 and one in
    // company 0. Buscar adds no company condition of its own.
    EXPECT_EQ(DtmRlEmtal->Buscar(QStringLiteral("SELECT COUNT(*) FROM RL_EMPLE"), {}).toInt(), 5);
    EXPECT_EQ(sentStatement("DtsPGeneral"), QStringLiteral("SELECT COUNT(*) FROM RL_EMPLE"));

    const QVariant name = DtmRlEmtal->Buscar(
        QStringLiteral("SELECT NOM_EMPL FROM RL_EMPLE WHERE COD_EMPR = :E AND COD_EMPL = :C"),
        {QVariant::fromValue(qint16(1)), 100.0});
    EXPECT_EQ(name, QVariant(QStringLiteral("ANA MARIA")));
    const QList<Request> sent = take(QStringLiteral("DtsPGeneral"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].param("E").toInt(), 1);
    EXPECT_EQ(sent[0].param("C"), QVariant(100.0));

    // How each kind of value is bound: a byte as an integer, a float as a double, and text as it
    // stands, so " x " keeps its spaces. Blank text, a boolean and a null value all become 0, even
    // when the boolean is true.
    const struct {
        QVariant value;
        QVariant bound;
    } kinds[] = {{QVariant::fromValue(uchar(7)), 7},
                 {QVariant(float(2.5)), 2.5},
                 {QStringLiteral(" x "), QStringLiteral(" x ")},
                 {QStringLiteral(" \t"), 0},
                 {QVariant(true), 0},
                 {QVariant(), 0}};
    for (const auto& kind : kinds) {
        DtmRlEmtal->Buscar(QStringLiteral("SELECT :V"), {kind.value});
        const QList<Request> one = take(QStringLiteral("DtsPGeneral"));
        ASSERT_EQ(one.size(), 1);
        EXPECT_EQ(one[0].param("V"), kind.bound) << kind.value.toString().toStdString();
    }
    // No row found gives a null value, not an error.
    EXPECT_TRUE(DtmRlEmtal->Buscar(QStringLiteral("SELECT 1 WHERE 1 = 0"), {}).isNull());

    // A placeholder used twice: value i goes to placeholder i.
    EXPECT_EQ(DtmRlEmtal->Buscar(QStringLiteral("SELECT :V || '-' || :V"),
                                 {QStringLiteral("a"), QStringLiteral("b")}),
              QVariant(QStringLiteral("a-b")));
}

TEST_F(QueryHelpers, BuscarRefusesAParameterCountMismatchBeforeOpening) {
    // Two placeholders against one value: the counts are compared first, so the record below stays
    // empty.
    expectError([] { DtmRlEmtal->Buscar(QStringLiteral("SELECT :A, :B"), {1}); },
                QStringLiteral("El número de parametros es diferente al número de valores"));
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(QueryHelpers, BuscarDatoComposesItsStatementLineByLine) {
    // With no keys only the company line is left. The closing "1 = 1" lets each condition before
    // it end in AND, whatever their number. The column was passed in lower case and is sent in
    // upper case.
    EXPECT_EQ(
        DtmRlEmtal->BuscarDato(QStringLiteral("nom_pren"), QStringLiteral("BI_PREND"), {}, {}),
        QVariant(QStringLiteral("CAMISA")));
    EXPECT_EQ(sentStatement("DtsPTemporal"),
              QStringLiteral("SELECT NOM_PREN FROM BI_PREND WHERE \r\n COD_EMPR = 1 AND \r\n"
                             " 1 = 1 \r\n"));

    // The key name serves twice, as the column and as its placeholder, which is why the parameter
    // is found under COD_PREN.
    EXPECT_EQ(DtmRlEmtal->BuscarDato(QStringLiteral("NOM_PREN"), QStringLiteral("BI_PREND"),
                                     {QStringLiteral("cod_pren")}, {2.0}),
              QVariant(QStringLiteral("PANTALON")));
    const QList<Request> sent = take(QStringLiteral("DtsPTemporal"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].commandText,
              QStringLiteral("SELECT NOM_PREN FROM BI_PREND WHERE \r\nCOD_PREN = :COD_PREN AND "
                             "\r\n COD_EMPR = 1 AND \r\n 1 = 1 \r\n"));
    EXPECT_EQ(sent[0].param("COD_PREN"), QVariant(2.0));

    // A key that names the company itself: no company line.
    EXPECT_EQ(DtmRlEmtal->BuscarDato(QStringLiteral("NOM_PREN"), QStringLiteral("BI_PREND"),
                                     {QStringLiteral("Cod_Empr"), QStringLiteral("COD_PREN")},
                                     {QVariant::fromValue(qint16(2)), 1.0}),
              QVariant(QStringLiteral("CAMISA DE LINO")));
    // Garment 1 is CAMISA in company 1 and CAMISA DE LINO in company 2, so the value found above
    // proves that the key, not the session's company, chose the row.
    EXPECT_EQ(sentStatement("DtsPTemporal"),
              QStringLiteral("SELECT NOM_PREN FROM BI_PREND WHERE \r\nCOD_EMPR = :COD_EMPR AND "
                             "\r\nCOD_PREN = :COD_PREN AND \r\n 1 = 1 \r\n"));
}

TEST_F(QueryHelpers, BuscarDatoWithABlankValueSendsAStatementThatFindsNothing) {
    EXPECT_TRUE(DtmRlEmtal
                    ->BuscarDato(QStringLiteral("NOM_EMPL"), QStringLiteral("RL_EMPLE"),
                                 {QStringLiteral("COD_EMPL")}, {QStringLiteral("  ")})
                    .isNull());
    const QList<Request> sent = take(QStringLiteral("DtsPTemporal"));
    ASSERT_EQ(sent.size(), 1);
    // A blank key value turns the closing condition into "1 = 0". The request is still sent, with
    // the parameter bound as the text 0, but can match no row.
    EXPECT_TRUE(sent[0].commandText.endsWith(QStringLiteral("\r\n 1 = 0 \r\n")));
    EXPECT_EQ(sent[0].param("COD_EMPL"), QVariant(QStringLiteral("0")));
}

TEST_F(QueryHelpers, BuscarDatoRefusesMismatchesAndNamesThatAreNotIdentifiers) {
    // Kept to show that a refused call leaves the query's previous statement untouched.
    const QString before = DtmRlEmtal->QryTemporal->CommandText();
    expectError(
        [] {
            DtmRlEmtal->BuscarDato(QStringLiteral("NOM_EMPL"), QStringLiteral("RL_EMPLE"),
                                   {QStringLiteral("A"), QStringLiteral("B")}, {1});
        },
        QStringLiteral("El número de campos es diferente al número de valores"));
    // Each case spoils one argument and leaves the other two valid. The first seven are column
    // lists with a semicolon, a comment mark, an unclosed literal or nothing but blanks; the last
    // two put a condition into the table name and into the key name.
    for (const auto& [columns, table, key] :
         {std::tuple{"NOM_EMPL FROM RL_EMPLE; --", "RL_EMPLE", "COD_EMPL"},
          std::tuple{"NOM_EMPL FROM RL_EMPLE; DELETE FROM RL_EMPLE", "RL_EMPLE", "COD_EMPL"},
          std::tuple{"NOM_EMPL;", "RL_EMPLE", "COD_EMPL"},
          std::tuple{"NOM_EMPL --", "RL_EMPLE", "COD_EMPL"},
          std::tuple{"NOM_EMPL /* resto", "RL_EMPLE", "COD_EMPL"},
          std::tuple{"NOM_EMPL, 'sin cerrar", "RL_EMPLE", "COD_EMPL"},
          std::tuple{"  ", "RL_EMPLE", "COD_EMPL"},
          std::tuple{"NOM_EMPL", "RL_EMPLE WHERE 1=1 OR", "COD_EMPL"},
          std::tuple{"NOM_EMPL", "RL_EMPLE", "COD_EMPL = 1 OR COD_EMPL"}}) {
        EXPECT_THROW(DtmRlEmtal->BuscarDato(QString::fromLatin1(columns),
                                            QString::fromLatin1(table), {QString::fromLatin1(key)},
                                            {1}),
                     host::Exception)
            << columns << table << key;
    }
    EXPECT_EQ(DtmRlEmtal->QryTemporal->CommandText(), before);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(QueryHelpers, BuscarDatoTakesExpressionsAndUpperCasesTheWholeSelectLine) {
    // Garment 3 of company 1 is BOTAS, so each case finds that one row. The select line is
    // upper-cased as a whole, aliases and literals included, which is why '; -- x' comes back as
    // "; -- X".
    const struct {
        const char* columns;
        const char* table;
        QVariant value;
        const char* selectLine;
    } cases[] = {
        {"BI_PREND.NOM_PREN , MAT_PREN material", "BI_PREND", QStringLiteral("BOTAS"),
         "SELECT BI_PREND.NOM_PREN , MAT_PREN MATERIAL FROM BI_PREND WHERE "},
        {"count(*)", "bi_prend", 1, "SELECT COUNT(*) FROM BI_PREND WHERE "},
        {"MAX(nom_pren)", "Bi_Prend", QStringLiteral("BOTAS"),
         "SELECT MAX(NOM_PREN) FROM BI_PREND WHERE "},
        // A literal may hold what would otherwise end the statement; it is upper-cased too.
        {"nom_pren || '; -- x'", "bi_prend", QStringLiteral("BOTAS; -- X"),
         "SELECT NOM_PREN || '; -- X' FROM BI_PREND WHERE "},
    };
    for (const auto& c : cases) {
        const QVariant found =
            DtmRlEmtal->BuscarDato(QString::fromLatin1(c.columns), QString::fromLatin1(c.table),
                                   {QStringLiteral("COD_PREN")}, {3.0});
        // Compared as text because the count comes back as a number while the other results are
        // strings.
        EXPECT_EQ(found.toString(), c.value.toString()) << c.columns;
        EXPECT_TRUE(sentStatement("DtsPTemporal")
                        .startsWith(QString::fromLatin1(c.selectLine) + QStringLiteral("\r\n")))
            << c.columns;
    }
}

TEST_F(QueryHelpers, BiEmpleReadsAColumnOfAnEmployeeWithAContract) {
    // Employee 100 has two contracts, so the join yields two rows with the same employee data, and
    // either gives ANALISTA.
    EXPECT_EQ(DtmRlEmtal->BiEmple(QStringLiteral("100"), QStringLiteral("CAR_EMPL")),
              QVariant(QStringLiteral("ANALISTA")));
    EXPECT_EQ(sentStatement("DtsPTemporal"),
              QStringLiteral("SELECT BD.* \r\nFROM NM_CONTR NC, BI_EMPLE BD \r\n"
                             "WHERE BD.COD_EMPR = NC.COD_EMPR AND\tBD.COD_EMPL = NC.COD_EMPL AND "
                             "\r\nNC.COD_EMPR = 1 AND \r\nNC.COD_EMPL = 100\r\n"));
    // Employee 200 exists in BI_EMPLE but has no contract: the request goes out and finds nothing.
    EXPECT_TRUE(DtmRlEmtal->BiEmple(QStringLiteral("200"), QStringLiteral("CAR_EMPL")).isNull());
    EXPECT_EQ(take(QStringLiteral("DtsPTemporal")).size(), 1);
    // The code is written into the statement itself, not bound, so it must be a plain number.
    // Anything else gives null and sends no request; "1O0" holds a letter O, and ".5" and "-" are
    // refused as well.
    for (const char* notANumber : {"", "1O0", "100;", "1.2.3", ".5", "-", "100 OR 1=1"})
        EXPECT_TRUE(
            DtmRlEmtal->BiEmple(QString::fromLatin1(notANumber), QStringLiteral("X")).isNull());
    EXPECT_TRUE(take().isEmpty());
    // The statement selects BD.* and never names the wanted column, so an unknown one raises an
    // error instead of returning null.
    EXPECT_THROW(DtmRlEmtal->BiEmple(QStringLiteral("100"), QStringLiteral("NO_EXISTE")),
                 host::EDatabaseError);
}

} // namespace
