/*
 * Drives a query-by-example control against a demo database and checks both the SQL it sends and
 * the rows that come back. Entries reach the control through its dialog, played by a scripted
 * user, or directly through SetEntries followed by Qquery. The expected statements and bound
 * values are read from the server's log, while expected row counts come from separate SQL run on
 * the server or from walking the dataset. One test bypasses the control and feeds single entries
 * to qbeCondition.
 */
#include "WidgetFixture.h"

#include "host/core/Exceptions.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/data/QSDBQbe.h"
#include "host/widgets/data/QbeDialog.h"

#include <QLineEdit>

using namespace host;

namespace {

class QbeTest : public WidgetFixture {
protected:
    // The base SetUp has to run first, because it creates the server and names the connection that
    // query() hands to the dataset. The display label set here is the field name that the refusal
    // message later quotes.
    void SetUp() override {
        WidgetFixture::SetUp();
        applicants = query(QString(kApplicants));
        applicants->Open();
        applicants->FieldByName("COD_EMPL")->SetDisplayLabel("Identificación");
        qbe.SQLUpperCase = true;
        qbe.SetDataset(applicants.get());
    }

    // Plays the user: fills the entries and accepts, as often as `rounds` says.
    void answerWith(QList<QMap<QString, QString>> rounds) {
        // The rounds are captured by value because the handler runs later, during Click, when the
        // argument is gone.
        sink.onModal = [this, rounds](QDialog& dialog) {
            auto& entries = dynamic_cast<TQbeDialog&>(dialog);
            for (const QMap<QString, QString>& round : rounds) {
                // Only the entries named in a round are overwritten; the others keep what the
                // dialog already shows, which is how the tests see texts surviving.
                for (auto it = round.begin(); it != round.end(); ++it)
                    entries.Entry(it.key())->setText(it.value());
                entries.accept();
                // Recorded after a refused acceptance too, so the list gets one element per round
                // played and keeps growing when answerWith is called again. A refusal leaves the
                // result short of Accepted and the next round follows.
                dialogTexts << entries.EntryTexts();
                if (entries.result() == QDialog::Accepted)
                    break;
            }
            return entries.result();
        };
    }

    // With nothing opened the index is -1, and QList::value returns a default statement, so the
    // expectations fail instead of reading out of bounds.
    LoggedStatement lastOpened() const { return opened().value(opened().size() - 1); }

    static constexpr const char* kApplicants =
        "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL FROM RL_EMPLE ORDER BY COD_EMPL";
    // Declared before qbe, which is given its raw pointer: members are destroyed in reverse order,
    // so the dataset outlives the control.
    std::unique_ptr<SClientDataSet> applicants;
    TQSDBQbe qbe;
    QList<QMap<QString, QString>> dialogTexts;
};

TEST_F(QbeTest, AcceptedEntriesReopenTheDatasetWithBoundParameters) {
    // Lower-cased so that the match depends on UPPER being applied to both sides.
    const QString prefix = applicants->FieldByName("NOM_EMPL")->AsString().left(2).toLower();
    const QString hostile = "x' OR '1'='1";
    answerWith({{{"COD_EMPR", "1"}, {"NOM_EMPL", prefix + "%"}}});
    log.clear();
    qbe.Click();

    const LoggedStatement sent = lastOpened();
    EXPECT_EQ(sent.commandText,
              "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL FROM RL_EMPLE  WHERE COD_EMPR = "
              ":QBE_1 AND UPPER(NOM_EMPL) LIKE UPPER(:QBE_2) ORDER BY COD_EMPL");
    ASSERT_EQ(sent.params.size(), 2);
    EXPECT_EQ(sent.params[0].name, "QBE_1");
    EXPECT_EQ(sent.params[0].value, QVariant(1));
    EXPECT_EQ(sent.params[1].value, QVariant(prefix + "%"));
    const int expected = column("SELECT COUNT(*) FROM RL_EMPLE WHERE COD_EMPR = 1 AND "
                                "UPPER(NOM_EMPL) LIKE UPPER('" +
                                prefix + "%')")
                             .value(0)
                             .toInt();
    // Guards against a comparison of zero with zero, which would pass without proving the filter.
    EXPECT_GT(expected, 0);
    EXPECT_EQ(applicants->RecordCount(), expected);
    EXPECT_TRUE(applicants->Active());

    // The dialog opens again with the entries of the last acceptance; a hostile text stays a
    // value.
    answerWith({{{"NOM_EMPL", ""}, {"APE_EMPL", hostile}}});
    qbe.Click();
    // Index 1 is the second dialog. Its round never set COD_EMPR, so the 1 must come from the
    // first acceptance.
    EXPECT_EQ(dialogTexts.value(1).value("COD_EMPR"), "1");
    EXPECT_FALSE(lastOpened().commandText.contains(hostile));
    // Placeholders follow the dataset's field order, not the alphabetical order of the map:
    // COD_EMPR takes QBE_1, the emptied NOM_EMPL takes none, and APE_EMPL takes QBE_2, at index 1.
    EXPECT_EQ(lastOpened().params.value(1).value, QVariant(hostile));
    EXPECT_EQ(applicants->RecordCount(), 0);
}

TEST_F(QbeTest, UnsavedChangesAreAskedAboutBeforeTheQuery) {
    int shown = 0;
    sink.onModal = [&shown](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    };
    applicants->Edit();
    applicants->FieldByName("NOM_EMPL")->SetAsString("CAMBIADO");
    // Cancel must stop the click before the dialog appears and leave the edit pending.
    sink.answer = [](const QString&) { return int(Cancel); };
    qbe.Click();
    EXPECT_EQ(sink.messages, QStringList{"¿Desea guardar los cambios?"});
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(applicants->State(), dsEdit);
    // No discards the edit and goes on to the dialog. The dataset is back in browse state although
    // that dialog is rejected, so the discard doesn't depend on a query being run.
    sink.answer = [](const QString&) { return int(No); };
    qbe.Click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(applicants->State(), dsBrowse);
    EXPECT_NE(applicants->FieldByName("NOM_EMPL")->AsString(), "CAMBIADO");
}

TEST_F(QbeTest, AValueOfTheWrongTypeIsRefusedAndTheDialogKeepsTheEntries) {
    // The second round corrects only COD_EMPL; NOM_EMPL has to come from the refused round.
    answerWith({{{"COD_EMPL", "abc"}, {"NOM_EMPL", "ana"}}, {{"COD_EMPL", "<=10000500"}}});
    log.clear();
    qbe.Click();
    EXPECT_EQ(sink.messages,
              QStringList{"El valor 'abc' no es válido para el campo Identificación"});
    ASSERT_EQ(dialogTexts.size(), 2);
    EXPECT_EQ(dialogTexts[0].value("COD_EMPL"), "abc");
    EXPECT_EQ(dialogTexts[1].value("NOM_EMPL"), "ana"); // kept through the refusal
    ASSERT_EQ(opened().size(), 1);                      // reopened once, after the correction
    EXPECT_TRUE(opened()[0].commandText.contains(
        "WHERE COD_EMPL <= :QBE_1 AND UPPER(NOM_EMPL) = UPPER(:QBE_2)"));

    // A refusal through SetEntries leaves the conditions as they were.
    const QString before = qbe.ComposedStatement("");
    // 70000 is a well-formed number that COD_EMPR still refuses, so the check goes beyond syntax.
    EXPECT_THROW(qbe.SetEntries({{"COD_EMPR", "70000"}}), EConvertError);
    EXPECT_EQ(qbe.ComposedStatement(""), before);
}

TEST_F(QbeTest, EntriesTurnIntoConditions) {
    auto employees = query("SELECT COD_EMPR, NOM_EMPL, SAL_EMPL, FEC_INGR FROM BI_EMPLE");
    employees->Open();
    struct Case {
        const char* field;
        QString entry;
        QString sql; // empty: no condition
        QVariantList values;
    };
    const QDateTime day(QDate(2024, 3, 15), QTime(0, 0));
    // A date without a time stands for its whole day, expressed as a half-open range: 15/03/2024
    // runs from midnight on the 15th up to, but excluding, midnight on the 16th. So <= becomes <
    // the 16th and > becomes >= the 16th. A date with a time is compared exactly: 8 * 3600 + 1800
    // seconds after midnight is 08:30. Numbers take a decimal comma, and surrounding blanks are
    // ignored.
    const QList<Case> cases{
        {"COD_EMPR", "2", "COD_EMPR = :QBE_1", {2}},
        {"COD_EMPR", " <> 2 ", "COD_EMPR <> :QBE_1", {2}},
        {"SAL_EMPL", ">=1500000,5", "SAL_EMPL >= :QBE_1", {1500000.5}},
        {"SAL_EMPL", "<1e6", "SAL_EMPL < :QBE_1", {1e6}},
        {"SAL_EMPL", "1000000..2000000", "SAL_EMPL BETWEEN :QBE_1 AND :QBE_2", {1e6, 2e6}},
        {"NOM_EMPL", "ana%", "UPPER(NOM_EMPL) LIKE UPPER(:QBE_1)", {"ana%"}},
        {"NOM_EMPL", ">m", "UPPER(NOM_EMPL) > UPPER(:QBE_1)", {"m"}},
        {"NOM_EMPL", "NULO", "NOM_EMPL IS NULL", {}},
        {"FEC_INGR",
         "15/03/2024",
         "(FEC_INGR >= :QBE_1 AND FEC_INGR < :QBE_2)",
         {day, day.addDays(1)}},
        {"FEC_INGR", "<=15/03/2024", "FEC_INGR < :QBE_1", {day.addDays(1)}},
        {"FEC_INGR", ">15/03/2024", "FEC_INGR >= :QBE_1", {day.addDays(1)}},
        {"FEC_INGR",
         "01/03/2024..15/03/2024",
         "(FEC_INGR >= :QBE_1 AND FEC_INGR < :QBE_2)",
         {day.addDays(-14), day.addDays(1)}},
        {"FEC_INGR", "15/03/2024 08:30", "FEC_INGR = :QBE_1", {day.addSecs(8 * 3600 + 1800)}},
        {"NOM_EMPL", "   ", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        // Number of the next placeholder, advanced by the call: a BETWEEN moves it from 1 to 3, IS
        // NULL leaves it at 1.
        int next = 1;
        const auto condition =
            qbeCondition(*employees->FieldByName(c.field), c.entry, {true, "dd/mm/yyyy"}, next);
        if (c.sql.isEmpty()) {
            EXPECT_FALSE(condition.has_value());
            continue;
        }
        ASSERT_TRUE(condition.has_value());
        EXPECT_EQ(condition->sql, c.sql);
        QVariantList values;
        for (const appserver::Param& param : condition->params)
            values << param.value;
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(next, 1 + c.values.size());
    }

    // Covers a range with one bad end, an operator without a value, a day that doesn't exist and a
    // date in year-first order.
    const QList<std::pair<const char*, QString>> refused{
        {"COD_EMPR", "abc"}, {"COD_EMPR", "70000"},      {"SAL_EMPL", "1..x"},
        {"SAL_EMPL", ">="},  {"FEC_INGR", "31/02/2024"}, {"FEC_INGR", "2024-03-15"}};
    for (const auto& [field, entry] : refused) {
        int next = 1;
        EXPECT_THROW(qbeCondition(*employees->FieldByName(field), entry, {}, next), EConvertError)
            << entry.toStdString();
    }
}

TEST_F(QbeTest, RangesDatesAndNullSelectTheRightRows) {
    auto contracts = query("SELECT COD_EMPR, NUM_CONT, FEC_INIC, FEC_FINA FROM NM_CONTR "
                           "ORDER BY COD_EMPR, NUM_CONT");
    contracts->Open();
    // Taken from the first row, so at least one contract matches; the loop below counts the rest
    // on the client, ignoring times.
    const QDate start = contracts->FieldByName("FEC_INIC")->AsDateTime().date();
    int sameDay = 0;
    for (contracts->First(); !contracts->Eof(); contracts->Next())
        sameDay += contracts->FieldByName("FEC_INIC")->AsDateTime().date() == start;
    ASSERT_GT(sameDay, 0);

    TQSDBQbe contractQbe;
    contractQbe.SetDataset(contracts.get());
    contractQbe.SetEntries({{"FEC_INIC", start.toString("dd/MM/yyyy")}});
    contractQbe.Qquery("");
    EXPECT_EQ(contracts->RecordCount(), sameDay);

    // The new entries replace the start date, which the expected count therefore leaves out. The
    // null keyword works in lower case as well.
    contractQbe.SetEntries({{"FEC_FINA", "nulo"}, {"NUM_CONT", "2..5"}});
    contractQbe.Qquery("");
    EXPECT_EQ(contracts->RecordCount(),
              column("SELECT COUNT(*) FROM NM_CONTR WHERE FEC_FINA IS NULL AND NUM_CONT "
                     "BETWEEN 2 AND 5")
                  .value(0)
                  .toInt());
    EXPECT_GT(contracts->RecordCount(), 0);
}

TEST_F(QbeTest, StatementJoinsBaseFixedConditionUserConditionsExtraAndOrderBy) {
    applicants->SetCommandText("SELECT COD_EMPL, NOM_EMPL FROM RL_EMPLE\r\n"
                               "WHERE COD_EMPL > 0\r\n"
                               "order by NOM_EMPL\r\n");
    qbe.Tag = 1;
    // The command text changed after SetUp attached the dataset, so the control has to take its
    // base statement afresh.
    qbe.Inicializar(false);
    qbe.SetCondicionFija("COD_EMPR = :EMP_ACTUAL", {{"EMP_ACTUAL", 2}});
    qbe.SetEntries({{"COD_EMPL", ">10000000"}});
    log.clear();
    // The extra text is appended as given, after the user's conditions and before the ORDER BY, so
    // it brings its own AND.
    qbe.Qquery(" AND 1=1");
    const LoggedStatement sent = lastOpened();
    EXPECT_EQ(sent.commandText, "SELECT COD_EMPL, NOM_EMPL FROM RL_EMPLE\r\nWHERE COD_EMPL > "
                                "0\r\n AND COD_EMPR = :EMP_ACTUAL AND COD_EMPL > :QBE_1 AND 1=1 "
                                "order by NOM_EMPL\r\n");
    ASSERT_EQ(sent.params.size(), 2);
    EXPECT_EQ(sent.params[0].name, "EMP_ACTUAL");
    EXPECT_EQ(sent.params[0].value, QVariant(2));
    EXPECT_EQ(sent.params[1].value, QVariant(1e7));
    // The count omits both COD_EMPL limits, so it agrees only while every applicant of company 2
    // has a code above 10000000.
    EXPECT_EQ(applicants->RecordCount(),
              column("SELECT COUNT(*) FROM RL_EMPLE WHERE COD_EMPR = 2").value(0).toInt());

    // Inicializar keeps or forgets the user's conditions; the dataset still holding the
    // composed statement does not make it the base; the fixed condition stays until cleared.
    const QString base = "SELECT COD_EMPL, NOM_EMPL FROM RL_EMPLE\r\nWHERE COD_EMPL > 0\r\n";
    qbe.Inicializar(true);
    EXPECT_EQ(qbe.BaseStatement(), base + "order by NOM_EMPL\r\n");
    EXPECT_EQ(qbe.ComposedStatement(""), base + " AND COD_EMPR = :EMP_ACTUAL AND COD_EMPL > "
                                                ":QBE_1 order by NOM_EMPL\r\n");
    // Drops the user's condition only; the fixed one needs the separate call below, after which
    // just the extra text remains.
    qbe.Inicializar(false);
    qbe.SetCondicionFija("");
    EXPECT_EQ(qbe.ComposedStatement(" AND 1=0"), base + " AND 1=0 order by NOM_EMPL\r\n");
}

TEST_F(QbeTest, AnEmptyFirstQueryLearnsTheColumns) {
    qbe.Tag = 0;
    // No condition is set, so the extra text supplies the WHERE itself. No rows come back, yet the
    // four columns become known.
    qbe.Qquery(" WHERE 1=0");
    EXPECT_EQ(lastOpened().commandText, "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL FROM "
                                        "RL_EMPLE  WHERE 1=0 ORDER BY COD_EMPL");
    EXPECT_TRUE(applicants->Active());
    EXPECT_EQ(applicants->RecordCount(), 0);
    EXPECT_EQ(applicants->FieldCount(), 4);
    int hooks = 0;
    qbe.AfterQuery = [&] { ++hooks; };
    qbe.Qquery("");
    EXPECT_EQ(hooks, 1);
    EXPECT_GT(applicants->RecordCount(), 0);
}

} // namespace
