// An import of many sizes through the server's method, on either engine: the rows are written
// many to a statement, yet each row is stamped and recorded as a single save records it, and a
// row that the engine refuses is named and keeps the whole import out.
#include "EngineServer.h"
#include "HistoryScenario.h"
#include "ImportArguments.h"

using appserver::Error;
using history_scenario::historyLines;

namespace {

// More new rows in a run than one statement takes, and more history rows than one takes.
constexpr int kNew = 300;
// The new rows that a change follows: runs of 10, 280 and 10 rows, and two changes together.
const QList<int> kChangesAfter{9, 289, 289, 299};

// Prepares 300 new rows and 4 changes of stored rows, which batch() weaves into one import of 304.
// The changes split the new rows into runs, so that full statements, short ones and the switch
// between inserts and updates are all exercised.
class ImportBatchTest : public EngineServer {
protected:
    void SetUp() override {
        EngineServer::SetUp();
        if (IsSkipped())
            return;
        // The session's user is LOCAL while the rows below claim CLIENTE, so the tests can tell
        // which of the two gets stored.
        server->signOn({QStringLiteral("LOCAL"), {}, 1});
        // Applicants enough for the rows.
        rawExec(QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N "
                               "WHERE I < 300) INSERT INTO RL_EMPLE (COD_EMPR, COD_EMPL, "
                               "NOM_EMPL, APE_EMPL) SELECT 1, 900000 + I, 'ANA', 'ROJAS' FROM N"));
        // Free applicant-garment pairs of company 1, each with its garment's first size.
        for (const QVariantList& pair : raw(QStringLiteral(
                 "SELECT E.COD_EMPL, T.COD_PREN, MIN(T.COD_TALL) FROM RL_EMPLE E, BI_PRTAL T "
                 "WHERE E.COD_EMPR = 1 AND T.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM RL_EMTAL "
                 "R WHERE R.COD_EMPR = 1 AND R.COD_EMPL = E.COD_EMPL AND R.COD_PREN = T.COD_PREN) "
                 "GROUP BY E.COD_EMPL, T.COD_PREN ORDER BY 1, 2 LIMIT 300")))
            fresh << QVariantMap{{"ACT_USUA", QStringLiteral("CLIENTE")},
                                 {"ACT_ESTA", QStringLiteral("A")},
                                 {"COD_EMPR", QVariant::fromValue(qint16(1))},
                                 {"COD_EMPL", pair.value(0).toDouble()},
                                 {"COD_PREN", pair.value(1).toDouble()},
                                 {"COD_TALL", pair.value(2).toString().trimmed()}};
        // The positions in kChangesAfter and the row numbers in the tests count on exactly this
        // many rows.
        ASSERT_EQ(fresh.size(), kNew);
        // Stored assignments of company 1 as a client reads them, each with another size.
        const appserver::ResultSet stored =
            open(QStringLiteral("DtsPGeneral"),
                 QStringLiteral("SELECT R.*, (SELECT MIN(U.COD_TALL) FROM BI_PRTAL U WHERE "
                                "U.COD_EMPR = 1 AND U.COD_PREN = R.COD_PREN AND U.COD_TALL <> "
                                "R.COD_TALL) AS OTRA FROM RL_EMTAL R WHERE R.COD_EMPR = 1 ORDER BY "
                                "R.COD_EMPL, R.COD_PREN"));
        for (const appserver::Row& row : stored.rows) {
            QVariantMap original;
            // The last column is the other size, added by the query and not part of the table, so
            // it is kept out of the original.
            for (qsizetype c = 0; c + 1 < stored.columns.size(); ++c)
                original.insert(stored.columns.at(c).name, row.value(c));
            // The other size is null when the garment has no second one; such a row is passed over
            // because there would be nothing to change it to.
            if (!row.last().isNull() && changed.size() < kChangesAfter.size())
                changed << std::pair{original, row.last().toString().trimmed()};
        }
        ASSERT_EQ(changed.size(), kChangesAfter.size());
    }

    // The new rows and the changes among them, each named by its line in the file.
    QList<NamedImportChange> batch() const {
        QList<NamedImportChange> rows;
        const auto add = [&rows](const QVariantMap& original, const QVariantMap& values) {
            // Numbered like the lines of a file whose first line is the header: the row at index 0
            // is "fila 2".
            rows.append({QStringLiteral("fila %1").arg(rows.size() + 2), original, values});
        };
        qsizetype change = 0;
        for (int i = 0; i < kNew; ++i) {
            add({}, fresh.at(i));
            // This is a loop and not a single test because two changes may follow the same row.
            // Row 9 is followed by the first change, row 289 by the second and third, and row 299
            // by the last.
            for (; change < kChangesAfter.size() && kChangesAfter.at(change) == i; ++change) {
                const auto& [original, size] = changed.at(change);
                // Only the columns that change are sent; the original finds the row.
                add(original, {{"COD_TALL", size},
                               {"ACT_USUA", QStringLiteral("CLIENTE")},
                               {"ACT_ESTA", QStringLiteral("M")}});
            }
        }
        return rows;
    }
    // The line of the new row `i` of the batch: after the header and the changes before it.
    static int lineOf(int i) {
        return i + 2 +
               int(std::count_if(kChangesAfter.begin(), kChangesAfter.end(),
                                 [i](int after) { return after < i; }));
    }

    // Returns what the method answers, the number of changes made. An error of the server passes
    // through to the caller.
    QVariant import(const QList<NamedImportChange>& rows) {
        QVariantList args = importArguments(rows);
        return server->call(kServer, QStringLiteral("ImportarTallas"), args);
    }

    // Writes a code with all its digits, since the default format for a double may turn a long one
    // into exponent notation.
    static QString code(const QVariant& value) { return QString::number(value.toDouble(), 'f', 0); }

    QList<QVariantMap> fresh;
    QList<std::pair<QVariantMap, QString>> changed;
};

TEST_P(ImportBatchTest, EveryRowIsStampedAndRecordedAsASingleSaveRecordsIt) {
    const QList<NamedImportChange> rows = batch();
    EXPECT_EQ(import(rows).toLongLong(), rows.size());

    const QString by = QStringLiteral(" by LOCAL");
    for (const QVariantMap& row : std::as_const(fresh)) {
        SCOPED_TRACE(code(row.value("COD_EMPL")).toStdString());
        // One line for each of the six columns sent, in this order. ACT_USUA is recorded as LOCAL
        // although the row said CLIENTE, and the time that the server stamps gets no line of its
        // own.
        EXPECT_EQ(historyLines(*server, row),
                  (QStringList{u"I COD_TALL - -> "_qs + row.value("COD_TALL").toString() + by,
                               u"I COD_PREN - -> "_qs + code(row.value("COD_PREN")) + by,
                               u"I COD_EMPL - -> "_qs + code(row.value("COD_EMPL")) + by,
                               u"I COD_EMPR - -> 1"_qs + by, u"I ACT_ESTA - -> A"_qs + by,
                               u"I ACT_USUA - -> LOCAL"_qs + by}));
    }
    qsizetype historyOfChanges = 0;
    for (const auto& [original, size] : std::as_const(changed)) {
        // The size always differs from the stored one, so its line is certain; the two others
        // depend on what the row held before.
        QStringList expected{u"U COD_TALL "_qs + original.value("COD_TALL").toString() +
                             u" -> "_qs + size + by};
        const auto changedFrom = [&](const char* column, const QString& now) {
            const QVariant old = original.value(QString::fromLatin1(column));
            // A column that already had the new value leaves no history. A row whose state was M
            // before the import has no line for ACT_ESTA.
            if (old.toString() != now)
                expected << u"U "_qs + QString::fromLatin1(column) + u' ' +
                                (old.isNull() ? u"-"_qs : old.toString()) + u" -> "_qs + now + by;
        };
        changedFrom("ACT_ESTA", QStringLiteral("M"));
        changedFrom("ACT_USUA", QStringLiteral("LOCAL"));
        const QStringList lines = historyLines(*server, original);
        // Only the newest lines are compared here. Surplus ones would show in the total below.
        EXPECT_EQ(lines.mid(0, expected.size()), expected);
        historyOfChanges += expected.size();
    }
    // The new rows account for 6 * 300 = 1800 lines, and each change adds between one and three.
    // An exact total rules out lines recorded twice or under another key.
    EXPECT_EQ(raw(QStringLiteral("SELECT COUNT(*) FROM GN_HISTO")).value(0).value(0).toInt(),
              6 * kNew + historyOfChanges);
    // One time and the session's user on every row written, and the same time in the history.
    const auto stamps = raw(QStringLiteral(
        "SELECT COUNT(*), COUNT(DISTINCT ACT_HORA), MIN(ACT_USUA), MAX(ACT_USUA) FROM RL_EMTAL "
        "WHERE COD_EMPR = 1 AND ACT_HORA = (SELECT MAX(HIS_HORA) FROM GN_HISTO)"));
    // The query selects the rows whose time equals the latest one in the history. If the
    // statements of the import had each taken their own time, fewer than 304 rows would match.
    EXPECT_EQ(stamps.value(0).value(0).toInt(), rows.size());
    EXPECT_EQ(stamps.value(0).value(1).toInt(), 1);
    // The smallest and the largest user are both LOCAL, so every row in between is too.
    EXPECT_EQ(stamps.value(0).value(2).toString().trimmed(), QStringLiteral("LOCAL"));
    EXPECT_EQ(stamps.value(0).value(3).toString().trimmed(), QStringLiteral("LOCAL"));
}

// The rows go in many to a statement, so an error of the engine concerns a whole group. The import
// has to trace it back to the one row at fault, give the same message as a single save, and undo
// the statements that had already succeeded.
TEST_P(ImportBatchTest, ARowTheEngineRefusesIsNamedAndNothingIsKept) {
    struct Case {
        // The case's label in the trace of a failure.
        const char* what;
        int row; // of `fresh`
        QVariantMap values;
        Error::Kind kind;
        QString message; // %1: its garment
    };
    const QVariantMap twin = fresh.at(20); // written by the statement before row 200's
    const QList<Case> cases{
        {"a size its garment has not",
         250,
         {{"COD_TALL", QStringLiteral("ZZZ")}},
         Error::Kind::Refused,
         QStringLiteral("La talla ZZZ no existe para la prenda %1 en la "
                        "empresa 1.")},
        {"an applicant of no company",
         30,
         {{"COD_EMPL", 987654321.0}},
         Error::Kind::Refused,
         QStringLiteral("El postulante con identificación 987654321 no existe en la empresa 1.")},
        {"the pair of an earlier row",
         200,
         {{"COD_EMPL", twin.value("COD_EMPL")}, {"COD_PREN", twin.value("COD_PREN")}},
         Error::Kind::Duplicate,
         QStringLiteral("El empleado ya tiene relacionada la prenda, por favor Verifique.")},
    };
    // All cases are measured against this state, and each has to restore it before the next one
    // begins.
    const QString before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh batch for each case, so that the wrong values of one do not carry over to the
        // next.
        QList<NamedImportChange> rows = batch();
        const int line = lineOf(c.row);
        // The names start at 2, so the index in the batch is the line minus 2. For row 200 that is
        // 201, one more than its place in `fresh` because of the change before it.
        QVariantMap& values = rows[line - 2].values;
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            values.insert(it.key(), it.value());
        try {
            import(rows);
            // Reached only if the import did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "the import was kept";
        } catch (const Error& error) {
            // The row's name comes before the message. The placeholder is filled with replace()
            // because two of the messages have none, and arg() would print a warning for those.
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.message(),
                      QStringLiteral("fila %1: ").arg(line) +
                          QString(c.message).replace(u"%1"_qs, code(values.value("COD_PREN"))));
        }
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_P(ImportBatchTest, ArgumentsOfAnotherShapeAreRefusedAndNothingIsKept) {
    // A well-formed call to take apart: the first argument holds the column names and the second
    // the rows.
    QVariantList good = importArguments(batch());
    const QVariantList rows = good.at(1).toList();
    // Only the second row is spoiled and the first stays valid, so the shape of every row has to
    // be checked before anything is kept.
    QVariantList shortRow = rows;
    shortRow[1] =
        QVariantList{QStringLiteral("fila 3"), QVariantList(), QVariantList{QStringLiteral("M")}};
    const QList<std::pair<const char*, QVariantList>> shapes{
        {"no names", {good.at(1)}},
        {"a map for each row",
         {QVariant(QVariantList{QVariantMap{{"FILA", "fila 2"}, {"NUEVO", fresh.at(0)}}})}},
        {"two lists of names", {QVariantList{QStringList(), QStringList()}, good.at(1)}},
        {"a row with fewer values than names", {good.at(0), QVariant(shortRow)}},
    };
    const QString before = snapshot();
    // The pair is copied because the call takes its arguments by a reference that it may write to.
    for (auto [what, args] : shapes) {
        SCOPED_TRACE(what);
        try {
            server->call(kServer, QStringLiteral("ImportarTallas"), args);
            ADD_FAILURE() << "the import was kept";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), Error::Kind::Refused);
            // The beginning of the message shows that the shape was refused, and not the content
            // of some row.
            EXPECT_TRUE(error.message().startsWith(u"El método ImportarTallas espera"_qs));
        }
    }
    EXPECT_EQ(snapshot(), before);
}

// The same batch is sent twice with one progress object: first with the stop already asked for,
// then without it. The second run can only succeed if the first kept nothing, since its new rows
// would otherwise be duplicates.
TEST_P(ImportBatchTest, TheChangesAreCountedAndAStopAskedForKeepsNothing) {
    const appserver::Identity local{QStringLiteral("LOCAL"), QStringLiteral("A"), {}, true};
    appserver::CallProgress progress;
    const auto importFollowed = [&] {
        QVariantList args = importArguments(batch());
        // The deadline never expires, so the stop is the only thing that can end the import early.
        return sessions().call(
            appserver::RequestContext(local, QDeadlineTimer(QDeadlineTimer::Forever), &progress),
            kServer, QStringLiteral("ImportarTallas"), args);
    };
    // Set before the call, so the outcome does not depend on how fast another thread would ask for
    // it.
    progress.stop = true;
    const QString before = snapshot();
    try {
        importFollowed();
        ADD_FAILURE() << "the import was kept";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), Error::Kind::Refused);
        EXPECT_EQ(error.message(),
                  QStringLiteral("Se canceló a pedido del usuario; no se guardó ningún cambio."));
    }
    EXPECT_EQ(snapshot(), before);

    // The progress object is used again as it is, so the counts checked below have to be those of
    // this run alone.
    progress.stop = false;
    const qsizetype changes = batch().size();
    EXPECT_EQ(importFollowed().toLongLong(), changes);
    // At the end the changes done, the total announced and the number returned all have to be the
    // 304 rows of the batch.
    EXPECT_EQ(progress.done, changes);
    EXPECT_EQ(progress.total, changes);
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportBatchTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
