/*
 * Checks the rules the module applies to an assignment of a garment to an applicant, by driving
 * the dataset QryRlEmtal as the window would: insert or edit, set fields, post. Posting may first
 * ask QryExEmtal whether the pair exists, and the recorded DtsPExEmtal requests show whether that
 * check ran and with what values. Changing the garment reloads the sizes, seen as DtsPBiPrtal
 * requests. Most tests empty the record just before the step they watch, so that the counts belong
 * to that step alone.
 */
#include "ModuleFixture.h"

#include "DRlEmtal.h"
#include "URlEmtal.h"

#include "appserver/LocalAppServer.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"

namespace {

// Expected both when the module's own check finds the pair and when the database refuses it.
const QString kDuplicate =
    QStringLiteral("El empleado ya tiene relacionada la prenda, por favor Verifique.");

class RecordRules : public ModuleFixture {
protected:
    host::SClientDataSet* q() const { return DtmRlEmtal->QryRlEmtal; }
    host::TField* f(const char* name) const { return q()->FieldByName(QString::fromLatin1(name)); }
    void editRecord(double applicant, double garment) {
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(q()->Locate(QStringLiteral("COD_EMPL;COD_PREN"), {applicant, garment}));
        q()->Edit();
        // Locating and starting the edit may send requests; they are dropped so that later counts
        // start at zero.
        take();
    }
    // The post is refused with the module's message, the record named under it.
    QString expectRefused() {
        try {
            q()->Post();
            ADD_FAILURE() << "the post went through";
        } catch (const host::Exception& error) {
            // The first line is compared with the fixed message; the rest, which names the record,
            // is returned for the caller to check or ignore.
            EXPECT_EQ(error.message().section(u'\n', 0, 0), kDuplicate);
            return error.message().section(u'\n', 1);
        }
        return {};
    }
};

TEST_F(RecordRules, NewRecordIsStampedAndLoadsTheSizesOfGarmentZero) {
    // Drops what loading the module sent, sizes included, so that the one request below comes from
    // Insert.
    take();
    q()->Insert();
    EXPECT_EQ(f("COD_EMPR")->AsInteger(), 1);
    EXPECT_EQ(f("ACT_USUA")->AsString(), QStringLiteral("ana"));
    EXPECT_EQ(f("ACT_ESTA")->AsString(), QStringLiteral("A"));
    for (const char* empty : {"COD_EMPL", "COD_PREN", "COD_TALL", "ACT_HORA", "CAS_CONT"})
        EXPECT_TRUE(f(empty)->IsNull()) << empty;
    const QList<Request> sizes = take(QStringLiteral("DtsPBiPrtal"));
    ASSERT_EQ(sizes.size(), 1);
    // The new record has no garment yet, and the empty field is sent as 0 rather than as null.
    EXPECT_EQ(sizes[0].param("COD_PREN"), QVariant(0.0));
    EXPECT_EQ(sizes[0].param("COD_EMPR").toInt(), 1);
}

TEST_F(RecordRules, InsertOfAnExistingPairIsRefusedWhateverTheSizeAndKeepsTheValues) {
    // Applicant 100 already has garment 1 in size M. Trying S as well shows that the size is not
    // part of what makes a duplicate.
    for (const char* size : {"M", "S"}) {
        q()->Insert();
        f("COD_EMPL")->SetAsFloat(100);
        f("COD_PREN")->SetAsFloat(1);
        f("COD_TALL")->SetAsString(QString::fromLatin1(size));
        take();
        EXPECT_EQ(expectRefused(), QStringLiteral("Identificación: 100 - ANA MARIA PEREZ GOMEZ\n"
                                                  "Prenda: 1 - CAMISA"));
        // A refused post leaves the record open with its values, so the user can correct it
        // without typing it again.
        EXPECT_EQ(q()->State(), host::dsInsert);
        EXPECT_EQ(f("COD_EMPL")->AsFloat(), 100);
        EXPECT_EQ(f("COD_TALL")->AsString(), QString::fromLatin1(size));
        const QList<Request> checks = take(QStringLiteral("DtsPExEmtal"));
        ASSERT_EQ(checks.size(), 1);
        EXPECT_EQ(checks[0].param("P_COD_EMPR").toInt(), 1);
        EXPECT_EQ(checks[0].param("P_COD_EMPL"), QVariant(100.0));
        EXPECT_EQ(checks[0].param("P_COD_PREN"), QVariant(1.0));
        // Ends the refused insert so that the second round starts from a fresh record.
        q()->Cancel();
    }
}

TEST_F(RecordRules, InsertWithoutGarmentChecksGarmentZero) {
    q()->Insert();
    f("COD_EMPL")->SetAsFloat(200);
    take();
    EXPECT_THROW(q()->Post(), host::Exception); // the database requires a garment
    // The module's check did run, with the empty garment as 0, and found no pair; the refusal came
    // afterwards from the database.
    const QList<Request> checks = take(QStringLiteral("DtsPExEmtal"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].param("P_COD_PREN"), QVariant(0.0));
    EXPECT_EQ(q()->State(), host::dsInsert);
}

TEST_F(RecordRules, EditChecksOnlyWhenTheGarmentDiffersFromItsStart) {
    editRecord(100, 1);
    // Starting the edit remembers the garment; the post compares against this value to decide
    // whether a check is needed.
    EXPECT_EQ(DtmRlEmtal->gDoCodPrend, 1.0);
    EXPECT_EQ(f("ACT_ESTA")->AsString(), QStringLiteral("M"));
    f("COD_TALL")->SetAsString(QStringLiteral("S")); // size only
    q()->Post();
    EXPECT_TRUE(take(QStringLiteral("DtsPExEmtal")).isEmpty());

    editRecord(100, 1);
    f("COD_TALL")->Clear();
    f("COD_PREN")->SetAsFloat(2); // the applicant has it already
    // Garment 2 differs from the remembered 1, so the check runs, and applicant 100 already has
    // that pair.
    expectRefused();
    EXPECT_EQ(q()->State(), host::dsEdit);
    EXPECT_EQ(take(QStringLiteral("DtsPExEmtal")).size(), 1);

    // The refused attempt did not move the remembered garment: it is still 1, so this post goes
    // through without a check.
    f("COD_PREN")->SetAsFloat(1); // back to the garment the edit began with
    f("COD_TALL")->SetAsString(QStringLiteral("M"));
    q()->Post();
    EXPECT_TRUE(take(QStringLiteral("DtsPExEmtal")).isEmpty());

    editRecord(100, 1);
    f("COD_TALL")->Clear();
    f("COD_PREN")->SetAsFloat(3); // a garment the applicant does not have
    q()->Post();
    // The check runs for garment 3 too, but finds no pair, and the post is stored.
    EXPECT_EQ(take(QStringLiteral("DtsPExEmtal")).size(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RL_EMTAL WHERE COD_EMPL = 100 AND COD_PREN = 3"),
              QVariant(qlonglong(1)));
}

TEST_F(RecordRules, ALongUserCodeIsStoredCutToEightCharacters) {
    // Set before the edit begins, because the edit stamps the record. "usuario_largo" is cut after
    // its eighth character, the underscore. SetUp restores the user code for the next test.
    gStCodiUsua = QStringLiteral("usuario_largo");
    editRecord(200, 1);
    f("COD_TALL")->SetAsString(QStringLiteral("M"));
    q()->Post();
    EXPECT_EQ(scalar("SELECT ACT_USUA FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = 200"),
              QVariant(QStringLiteral("usuario_")));
}

TEST_F(RecordRules, TheDatabaseRefusesTheSecondOfTwoSimultaneousPosts) {
    // Another user stores the same assignment between our check and our post.
    appserver::LocalAppServer other(path_);
    // AfterOpen fires once the check has its answer, so the check finds no pair and the other
    // user's row arrives just before our own post.
    DtmRlEmtal->QryExEmtal->AfterOpen = [&](host::TDataSet*) {
        appserver::RowChange change;
        change.kind = appserver::ChangeKind::Insert;
        change.current = {{"COD_EMPR", QVariant::fromValue(qint16(1))},
                          {"COD_EMPL", 300.0},
                          {"COD_PREN", 2.0},
                          {"ACT_USUA", QStringLiteral("luis")},
                          {"ACT_ESTA", QStringLiteral("A")}};
        other.apply(QStringLiteral("QRlEmtal.QRlEmtalDmr"), QStringLiteral("DtsPRlEmtal"), change);
    };
    q()->Insert();
    f("COD_EMPL")->SetAsFloat(300);
    f("COD_PREN")->SetAsFloat(2);
    f("COD_TALL")->SetAsString(QStringLiteral("32"));
    // Here the refusal comes from the database, yet the user must see the same message as for a
    // pair found by the check.
    expectRefused();
    // The handler refers to local objects of this test, so it is removed before they go out of
    // scope.
    DtmRlEmtal->QryExEmtal->AfterOpen = nullptr;
    EXPECT_EQ(q()->State(), host::dsInsert);
    EXPECT_EQ(f("COD_TALL")->AsString(), QStringLiteral("32"));
    EXPECT_EQ(scalar("SELECT ACT_USUA FROM RL_EMTAL WHERE COD_EMPL = 300"),
              QVariant(QStringLiteral("luis")));
}

TEST_F(RecordRules, TheListIsOrderedByApplicantAtEveryOpening) {
    const QString first = DtmRlEmtal->QryRlEmtal->CommandText();
    EXPECT_TRUE(first.endsWith(QStringLiteral(" ORDER BY COD_EMPL"))) << first.toStdString();
    EXPECT_TRUE(first.startsWith(QStringLiteral("SELECT * FROM RL_EMTAL\r\n")));
    // The clause is set again at each opening; it must replace the earlier one, not pile up behind
    // it.
    q()->Close();
    q()->Open();
    EXPECT_EQ(q()->CommandText(), first);
    const QList<Request> opens = take(QStringLiteral("DtsPRlEmtal"));
    ASSERT_FALSE(opens.isEmpty());
    EXPECT_EQ(opens.last().commandText, first);
}

TEST_F(RecordRules, OrderingClauseReplacement) {
    // The clause is recognised in either case, but only with a single space between its words, and
    // everything from it to the end is replaced, even a WHERE that follows. With two spaces or a
    // line break the text counts as having no clause, and the new one is appended.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"SELECT * FROM RL_EMTAL\r\n", "SELECT * FROM RL_EMTAL\r\n ORDER BY COD_EMPL"},
        {"select * from rl_emtal order by cod_pren", "select * from rl_emtal ORDER BY COD_EMPL"},
        {"SELECT * FROM RL_EMTAL ORDER  BY COD_PREN",
         "SELECT * FROM RL_EMTAL ORDER  BY COD_PREN ORDER BY COD_EMPL"},
        {"SELECT * FROM RL_EMTAL ORDER\r\nBY COD_PREN",
         "SELECT * FROM RL_EMTAL ORDER\r\nBY COD_PREN ORDER BY COD_EMPL"},
        {"SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 ORDER BY COD_PREN DESC",
         "SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 ORDER BY COD_EMPL"},
        {"SELECT * FROM RL_EMTAL ORDER BY COD_PREN WHERE X = 1",
         "SELECT * FROM RL_EMTAL ORDER BY COD_EMPL"},
    };
    for (const auto& c : cases) {
        q()->SetCommandText(QString::fromLatin1(c.before));
        // Called directly, without opening the dataset, so texts the database would reject can be
        // tried as well.
        DtmRlEmtal->QryRlEmtalBeforeOpen(q());
        EXPECT_EQ(q()->CommandText(), QString::fromLatin1(c.after)) << c.before;
    }
}

TEST_F(RecordRules, GarmentChangeAndDeleteReloadTheSizesButScrollingDoesNot) {
    take();
    // Moving through the list must not send one sizes request per record passed.
    q()->First();
    q()->Next();
    q()->Last();
    EXPECT_TRUE(take(QStringLiteral("DtsPBiPrtal")).isEmpty());
    editRecord(100, 1);
    f("COD_PREN")->SetAsFloat(2);
    const QList<Request> reload = take(QStringLiteral("DtsPBiPrtal"));
    ASSERT_EQ(reload.size(), 1);
    EXPECT_EQ(reload[0].param("COD_PREN"), QVariant(2.0));
    q()->Cancel();
    q()->First();
    q()->Delete();
    // The count covers Cancel and First as well, since the record was last emptied before them: of
    // the three steps only one request may come.
    EXPECT_EQ(take(QStringLiteral("DtsPBiPrtal")).size(), 1);
}

} // namespace
