// Changes through the main-table provider of RL_EMTAL on either engine: writes, keys, conflicts,
// duplicates and refusals, with the same messages on both; and the notes methods.
#include "EngineServer.h"

#include <QDateTime>

using appserver::ChangeKind;
using appserver::Error;

namespace {

const QString kMain = QStringLiteral("DtsPRlEmtal");
const QString kDuplicate =
    QStringLiteral("El empleado ya tiene relacionada la prenda, por favor Verifique.");
const QString kConflict = QStringLiteral(
    "El registro fue modificado o eliminado por otro usuario. Vuelva a consultar los datos.");

// The applicant and garment kept here have no row in RL_EMTAL when a test starts, so inserting
// them cannot meet an existing key. Tests that need a stored row take it from firstAssignment
// instead.
class ApplyTest : public EngineServer {
protected:
    // An applicant of company 1 and a garment he has no size for yet, with two of its sizes.
    void SetUp() override {
        EngineServer::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be looked for
        // here before the database is used.
        if (IsSkipped())
            return;
        // The NOT EXISTS leaves out each pair already assigned. The order is by applicant alone,
        // so which of his free garments comes first is left to the engine; the tests rely only on
        // its being free.
        const auto free = raw(QStringLiteral(
            "SELECT E.COD_EMPL, P.COD_PREN FROM RL_EMPLE E, BI_PREND P "
            "WHERE E.COD_EMPR = 1 AND P.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM RL_EMTAL T "
            "WHERE T.COD_EMPR = 1 AND T.COD_EMPL = E.COD_EMPL AND T.COD_PREN = P.COD_PREN) "
            "ORDER BY E.COD_EMPL LIMIT 1"));
        ASSERT_EQ(free.size(), 1);
        applicant = free[0][0].toDouble();
        garment = free[0][1].toDouble();
        // Fixed text can come back padded with blanks, so the sizes are trimmed here to be
        // compared with what the server returns.
        const auto sizes = raw(QStringLiteral("SELECT rtrim(COD_TALL) FROM BI_PRTAL WHERE "
                                              "COD_EMPR = 1 AND COD_PREN = %1 ORDER BY 1")
                                   .arg(garment));
        ASSERT_GE(sizes.size(), 2);
        size = sizes[0][0].toString();
        otherSize = sizes[1][0].toString();
    }

    // A complete row as a client would send it, with two values that the server has to replace: a
    // time in the year 2000 and a size with two trailing blanks. The insert test checks that
    // neither survives.
    QVariantMap newAssignment() const {
        return {{"ACT_USUA", QStringLiteral("JPEREZ")},
                {"ACT_HORA", QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
                {"ACT_ESTA", QStringLiteral("A")},
                {"COD_EMPR", QVariant::fromValue(qint16(1))},
                {"COD_EMPL", applicant},
                {"COD_PREN", garment},
                {"COD_TALL", size + QStringLiteral("  ")},
                {"CAS_CONT", QVariant()}};
    }

    // Sends one change through the main-table provider and returns the row as the server answers
    // it. A test passes `through` to act as a second client; without it the fixture's own server
    // is used.
    QVariantMap apply(ChangeKind kind, const QVariantMap& original, const QVariantMap& current,
                      appserver::AppServer* through = nullptr) {
        return (through ? through : server.get())->apply(kServer, kMain, {kind, original, current});
    }

    // The stored row: user, state, size, time.
    QList<QVariantList> storedRow(double code, double pren) const {
        // By default arg() writes a double with six significant digits, so an applicant code of
        // 1234567 would turn into 1.23457e+06. The 'f' format with no decimals keeps all the
        // digits in the SQL text.
        return raw(QStringLiteral("SELECT rtrim(ACT_USUA), ACT_ESTA, COD_TALL, ACT_HORA "
                                  "FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = %1 "
                                  "AND COD_PREN = %2")
                       .arg(code, 0, 'f', 0)
                       .arg(pren));
    }

    double applicant = 0;
    double garment = 0;
    QString size;
    QString otherSize;
};

TEST_P(ApplyTest, InsertUpdateAndDeleteAreStoredAndSeenByAnotherServerAndAfterReopening) {
    // The client sends 2000-01-01 as its time, so a row that kept it would fall far below this
    // bound. Together with the reading of the clock after the call, it encloses the server's
    // stamp.
    const QDateTime beforeInsert = QDateTime::currentDateTime().addMSecs(-1);
    const QVariantMap inserted = apply(ChangeKind::Insert, {}, newAssignment());
    // All eight columns sent come back, the null CAS_CONT among them.
    EXPECT_EQ(inserted.size(), 8);
    EXPECT_EQ(inserted.value("COD_TALL"), QVariant(size)); // without the trailing blanks
    EXPECT_EQ(inserted.value("COD_EMPL").toDouble(), applicant);
    const QDateTime insertedAt = inserted.value("ACT_HORA").toDateTime();
    EXPECT_GE(insertedAt, beforeInsert); // the server's time, not the client's
    EXPECT_LE(insertedAt, QDateTime::currentDateTime());

    auto stored = storedRow(applicant, garment);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0], QVariant(QStringLiteral("JPEREZ")));
    if (onSqlite()) { // stored without blanks too; PostgreSQL pads fixed text as it shows it
        EXPECT_EQ(stored[0][2].toString(), size);
    }

    // The answer to the insert serves as the original of the update, since it holds the stamp and
    // the trimmed size that were really stored. The row first sent would not match.
    QVariantMap current = inserted;
    current.insert("COD_TALL", otherSize);
    current.insert("ACT_ESTA", QStringLiteral("M"));
    const QVariantMap updated = apply(ChangeKind::Update, inserted, current);
    EXPECT_EQ(updated.value("COD_TALL"), QVariant(otherSize));
    EXPECT_EQ(updated.value("ACT_ESTA"), QVariant(QStringLiteral("M")));
    // Both changes may fall in the same millisecond, so an equal time is accepted.
    EXPECT_GE(updated.value("ACT_HORA").toDateTime(), insertedAt);

    // This server opens the same database on its own, so it can only see the row if the insert and
    // the update were committed.
    const auto other = newServer();
    const appserver::Params key{{"P_COD_EMPR", QVariant::fromValue(qint16(1))},
                                {"P_COD_EMPL", applicant},
                                {"P_COD_PREN", garment}};
    EXPECT_EQ(other->open(kServer, QStringLiteral("DtsPExEmtal"), {}, key).rows.size(), 1);
    // The old server is destroyed before the new one is made. A plain assignment would build the
    // new one while the old was still open, and would not show that the row outlives it.
    server.reset();
    server = newServer();
    EXPECT_EQ(open(QStringLiteral("DtsPExEmtal"), {}, key).rows.size(), 1);
    EXPECT_EQ(storedRow(applicant, garment).value(0).value(2).toString().trimmed(), otherSize);

    // A delete has no row to give back, so its answer is an empty map. The original has to be the
    // updated row, as the inserted one is no longer what is stored.
    EXPECT_TRUE(apply(ChangeKind::Delete, updated, {}).isEmpty());
    EXPECT_TRUE(other->open(kServer, QStringLiteral("DtsPExEmtal"), {}, key).rows.isEmpty());
    server = newServer();
    EXPECT_TRUE(open(QStringLiteral("DtsPExEmtal"), {}, key).rows.isEmpty());
}

// The change carries two columns, one of them part of the key. The columns left out must keep
// their stored values, and the row must be found by the original key and not by the new one.
TEST_P(ApplyTest, UpdateChangesOnlyTheColumnsSentAndMayMoveTheRowToAnotherGarment) {
    const QVariantMap original = firstAssignment();
    const auto free = raw(QStringLiteral("SELECT P.COD_PREN FROM BI_PREND P WHERE P.COD_EMPR = 1 "
                                         "AND NOT EXISTS (SELECT 1 FROM RL_EMTAL T WHERE "
                                         "T.COD_EMPR = 1 AND T.COD_EMPL = %1 AND T.COD_PREN = "
                                         "P.COD_PREN)")
                              .arg(original.value("COD_EMPL").toDouble(), 0, 'f', 0));
    ASSERT_FALSE(free.isEmpty());
    const double newGarment = free[0][0].toDouble();
    // The size is cleared along with the move because sizes belong to a garment: the old size may
    // not exist for the new garment, and the change would then be refused for that reason.
    const QVariantMap updated =
        apply(ChangeKind::Update, original, {{"COD_PREN", newGarment}, {"COD_TALL", QVariant()}});
    EXPECT_EQ(updated.value("COD_PREN").toDouble(), newGarment);
    EXPECT_TRUE(updated.value("COD_TALL").isNull());
    EXPECT_EQ(updated.value("ACT_USUA"), original.value("ACT_USUA"));
    EXPECT_EQ(updated.value("CAS_CONT"), original.value("CAS_CONT"));
    // Nothing is left under the old key, which shows that the row was moved and not copied.
    EXPECT_TRUE(
        storedRow(original.value("COD_EMPL").toDouble(), original.value("COD_PREN").toDouble())
            .isEmpty());
}

TEST_P(ApplyTest, SecondAssignmentOfAGarmentIsRefusedAsDuplicate) {
    const QVariantMap existing = firstAssignment();
    const QString before = snapshot();
    // Without a size, the repeated key is the only thing in this row left to refuse.
    QVariantMap again = existing;
    again.insert("COD_TALL", QVariant());
    EXPECT_EQ(errorOf(Error::Kind::Duplicate, [&] { apply(ChangeKind::Insert, {}, again); }),
              kDuplicate);

    // Moving another of the applicant's assignments onto that garment is refused the same way.
    const auto sibling = raw(QStringLiteral("SELECT COD_PREN FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                            "COD_EMPL = %1 AND COD_PREN <> %2")
                                 .arg(existing.value("COD_EMPL").toDouble(), 0, 'f', 0)
                                 .arg(existing.value("COD_PREN").toDouble()));
    ASSERT_FALSE(sibling.isEmpty());
    // The sibling is read through the provider and not with raw SQL, so that the original has the
    // columns and value types a client would send back.
    const QVariantMap siblingOriginal =
        firstRow(open(kMain,
                      QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 "
                                     "AND COD_EMPL = :E AND COD_PREN = :P"),
                      {{"E", existing.value("COD_EMPL")}, {"P", sibling[0][0].toDouble()}}));
    EXPECT_EQ(errorOf(Error::Kind::Duplicate,
                      [&] {
                          // The size is cleared here too: the sibling's size may be unknown to the
                          // other garment, which would give a refusal of another kind and hide the
                          // duplicate.
                          apply(
                              ChangeKind::Update, siblingOriginal,
                              {{"COD_PREN", existing.value("COD_PREN")}, {"COD_TALL", QVariant()}});
                      }),
              kDuplicate);
    // One comparison covers both attempts, since neither may leave a trace.
    EXPECT_EQ(snapshot(), before);
}

TEST_P(ApplyTest, SecondAssignmentOfAGarmentIsRefusedAsDuplicateEvenFromAnotherServer) {
    // Two servers insert the same new row: the second one meets the key.
    const auto other = newServer();
    // The other server writes first, so the fixture's server meets a key that it did not insert
    // itself.
    apply(ChangeKind::Insert, {}, newAssignment(), other.get());
    EXPECT_EQ(
        errorOf(Error::Kind::Duplicate, [&] { apply(ChangeKind::Insert, {}, newAssignment()); }),
        kDuplicate);
    // The failed change left the server's connection usable.
    EXPECT_EQ(storedRow(applicant, garment).size(), 1);
    // PostgreSQL rejects further statements in a failed transaction until it is rolled back.
    // Reading the row and then changing it on the same server shows that the refused insert was
    // rolled back fully.
    const QVariantMap read =
        firstRow(open(kMain,
                      QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                     "COD_EMPL = :E AND COD_PREN = :P"),
                      {{"E", applicant}, {"P", garment}}));
    EXPECT_EQ(
        apply(ChangeKind::Update, read, {{"ACT_ESTA", QStringLiteral("M")}}).value("ACT_ESTA"),
        QVariant(QStringLiteral("M")));
}

// One client holds a row while another changes it and later deletes it. The test follows both: the
// stale copy has to be refused for an update and for a delete, while a fresh copy has to be
// accepted.
TEST_P(ApplyTest, RowChangedOrDeletedByAnotherServerIsNotOverwritten) {
    const QVariantMap read = firstAssignment(); // what this client read
    const auto other = newServer();
    // The size asked for differs from the one read, so the other client's update really changes
    // the row and leaves the first copy stale.
    const auto sizes = raw(QStringLiteral("SELECT rtrim(COD_TALL) FROM BI_PRTAL WHERE COD_EMPR = 1 "
                                          "AND COD_PREN = %1 AND COD_TALL <> '%2'")
                               .arg(read.value("COD_PREN").toDouble())
                               .arg(read.value("COD_TALL").toString()));
    ASSERT_FALSE(sizes.isEmpty());
    // The answer is kept as the other client's fresh copy, used further down as an original that
    // must match.
    const QVariantMap theirs = apply(
        ChangeKind::Update, read, {{"COD_TALL", sizes[0][0]}, {"ACT_USUA", "OTRO"}}, other.get());
    const QString afterTheirs = snapshot();

    // The two clients touch different columns: the other one sent COD_TALL and ACT_USUA, this one
    // sends only ACT_ESTA. It is still a conflict, because the original is compared beyond the
    // columns being changed.
    EXPECT_EQ(errorOf(Error::Kind::Conflict,
                      [&] {
                          apply(ChangeKind::Update, read, {{"ACT_ESTA", QStringLiteral("M")}});
                      }),
              kConflict);
    EXPECT_EQ(errorOf(Error::Kind::Conflict, [&] { apply(ChangeKind::Delete, read, {}); }),
              kConflict);
    // Neither the refused update nor the refused delete may alter what the other client stored.
    EXPECT_EQ(snapshot(), afterTheirs);
    const auto stored =
        storedRow(read.value("COD_EMPL").toDouble(), read.value("COD_PREN").toDouble());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QStringLiteral("OTRO"));

    // Their own row as read back matches, padded fixed text and timestamps included.
    const QVariantMap mine = apply(ChangeKind::Update, theirs, {{"ACT_ESTA", QStringLiteral("M")}});
    EXPECT_EQ(mine.value("ACT_USUA"), QVariant(QStringLiteral("OTRO")));
    apply(ChangeKind::Delete, mine, {}, other.get());
    // The row is gone by now. Even an update that sends no columns has to report the conflict and
    // not pass as a change with nothing to do.
    EXPECT_EQ(errorOf(Error::Kind::Conflict, [&] { apply(ChangeKind::Update, mine, {}); }),
              kConflict);
}

// A client sends back the timestamp at the precision it could read, which may be coarser than the
// stored one. If the two were compared exactly, such a row could never be updated, so the test
// stores the time directly and then changes the row as read.
TEST_P(ApplyTest, StoredTimestampMatchesTheOriginalAsRead) {
    // Seconds alone on both engines; microseconds only where the column keeps them, as
    // PostgreSQL's timestamp does (SQLite's text holds no more than milliseconds).
    const struct {
        const char* stored;
        // QTime holds milliseconds, so 07:08:09.123456 is expected to read as 07:08:09.123.
        QTime read;
        bool postgresOnly;
    } cases[] = {{"2025-05-06 07:08:09", QTime(7, 8, 9), false},
                 {"2025-05-06 07:08:09.123456", QTime(7, 8, 9, 123), true}};
    for (const auto& c : cases) {
        if (c.postgresOnly && onSqlite())
            continue;
        SCOPED_TRACE(c.stored);
        // This first read only supplies the key for the raw statement below.
        QVariantMap read = firstAssignment();
        // The time is written past the server, which would put its own stamp on the row.
        rawExec(QStringLiteral("UPDATE RL_EMTAL SET ACT_HORA = '%1' WHERE COD_EMPR = 1 "
                               "AND COD_EMPL = %2 AND COD_PREN = %3")
                    .arg(QString::fromLatin1(c.stored))
                    .arg(read.value("COD_EMPL").toDouble(), 0, 'f', 0)
                    .arg(read.value("COD_PREN").toDouble()));
        // The row is read again so that the original carries the time just stored. In the second
        // case the stored value ends in .123456 and the original in .123.
        read = firstAssignment();
        EXPECT_EQ(read.value("ACT_HORA").toDateTime(), QDateTime(QDate(2025, 5, 6), c.read));
        // Success is the proof here: the update goes through only if the original's time is taken
        // as equal to the stored one.
        EXPECT_EQ(
            apply(ChangeKind::Update, read, {{"ACT_ESTA", QStringLiteral("M")}}).value("ACT_ESTA"),
            QVariant(QStringLiteral("M")));
    }
}

// One change that must be refused, with a part of the message expected for it. For updates and
// deletes, `current` is sent exactly as given.
struct RefusedChange {
    const char* name;
    ChangeKind kind;
    QVariantMap original;
    // An insert case needs to state only the value that is wrong; the rest comes from
    // newAssignment.
    QVariantMap current; // merged over a valid new assignment for an insert
    const char* messagePart;
};

// Each case breaks one rule and the message must name the culprit. Two of the cases give an
// original that lacks the key columns, so the row to change could not be told apart from others;
// these must be refused before anything is written.
TEST_P(ApplyTest, RefusedChangesWriteNothingAndNameWhatIsWrong) {
    const QVariantMap row = firstAssignment();
    const QList<RefusedChange> cases{
        {"unknown applicant",
         ChangeKind::Insert,
         {},
         {{"COD_EMPL", 1.0}},
         "El postulante con identificación 1 no existe en la empresa 1."},
        {"unknown garment",
         ChangeKind::Insert,
         {},
         {{"COD_PREN", 77.0}},
         "La prenda 77 no existe en la empresa 1."},
        {"unknown size", ChangeKind::Insert, {}, {{"COD_TALL", QStringLiteral("ZZ")}}, "talla ZZ"},
        {"no garment",
         ChangeKind::Insert,
         {},
         {{"COD_PREN", QVariant()}},
         "Falta el valor obligatorio de COD_PREN."},
        {"calculated field",
         ChangeKind::Insert,
         {},
         {{"DTFNOMPRENDA", QStringLiteral("X")}},
         "DTFNOMPRENDA"},
        {"user code too long",
         ChangeKind::Insert,
         {},
         {{"ACT_USUA", QStringLiteral("USUARIO09")}},
         "ACT_USUA"},
        {"text in a number",
         ChangeKind::Insert,
         {},
         {{"CAS_CONT", QStringLiteral("diez")}},
         "CAS_CONT"},
        {"update to unknown size",
         ChangeKind::Update,
         row,
         {{"COD_TALL", QStringLiteral("ZZ")}},
         "talla ZZ"},
        {"update without key",
         ChangeKind::Update,
         {{"COD_TALL", row.value("COD_TALL")}},
         {{"COD_TALL", QStringLiteral("M")}},
         "llave"},
        {"delete without key",
         ChangeKind::Delete,
         {{"ACT_USUA", row.value("ACT_USUA")}},
         {},
         "llave"},
    };
    // The snapshot is taken once and compared after the loop, so a single refused change that
    // wrote something fails the test.
    const QString before = snapshot();
    for (const RefusedChange& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap current = c.current;
        // With COD_PREN replaced by 77, the row still has the size of the free garment. The
        // expected message speaks of the garment, so an unknown garment has to be reported ahead
        // of a size that does not fit it.
        if (c.kind == ChangeKind::Insert) {
            current = newAssignment();
            for (auto it = c.current.begin(); it != c.current.end(); ++it)
                current.insert(it.key(), it.value());
        }
        // The kind matters as well as the text: none of these may come out as a conflict or a
        // duplicate.
        const QString message =
            errorOf(Error::Kind::Refused, [&] { apply(c.kind, c.original, current); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << message.toStdString();
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_P(ApplyTest, AssignmentWithoutSizeIsAccepted) {
    QVariantMap current = newAssignment();
    // A size of blanks alone is trimmed to nothing and has to be stored as null, not looked up as
    // a size that the garment lacks.
    current.insert("COD_TALL", QStringLiteral("   "));
    const QVariantMap stored = apply(ChangeKind::Insert, {}, current);
    EXPECT_TRUE(stored.value("COD_TALL").isNull());
}

TEST_P(ApplyTest, ProvidersWithoutAMainTableRefuseChanges) {
    const QString before = snapshot();
    // The row is a valid one for the main table, so the refusal can only come from the provider it
    // is sent to.
    errorOf(Error::Kind::Refused, [&] {
        server->apply(kServer, QStringLiteral("DtsPTemporal"),
                      {ChangeKind::Insert, {}, newAssignment()});
    });
    EXPECT_EQ(snapshot(), before);
}

// The notes are keyed by form and user together. ADMIN saves twice with a save by JPEREZ in
// between, so the test sees both that a user's second text replaces the first and that the other
// user's is left alone.
TEST_P(ApplyTest, NotesAreKeptPerFormAndUserAndReplaced) {
    // The arguments need a named list because the call takes them by reference and may write
    // results into them. The server is a parameter so that the notes can also be read through
    // another one.
    auto read = [&](appserver::AppServer& s, const QString& user) {
        QVariantList args{QStringLiteral("FrmRlEmtal"), user};
        return s.call(kServer, QStringLiteral("LeerNotas"), args).toString();
    };
    auto save = [&](const QString& user, const QString& text) {
        QVariantList args{QStringLiteral("FrmRlEmtal"), user, text};
        server->call(kServer, QStringLiteral("GuardarNotas"), args);
    };
    // A note that was never saved reads as an empty text and not as an error.
    EXPECT_EQ(read(*server, "ADMIN"), QString());
    save("ADMIN", "Revisar tallas de botas");
    save("JPEREZ", "Otra nota");
    save("ADMIN", "Tallas revisadas\nen diciembre");
    // Reading through a second server shows that the notes are in the database, line break
    // included.
    const auto other = newServer();
    EXPECT_EQ(read(*other, "ADMIN"), QStringLiteral("Tallas revisadas\nen diciembre"));
    EXPECT_EQ(read(*other, "JPEREZ"), QStringLiteral("Otra nota"));

    // The last argument is the place for the result. The names go in as one quoted comma text, and
    // the paths come back as one text in the same order: the unknown second name keeps its
    // position as an empty item.
    QVariantList args{QVariant(QVariantList{QStringLiteral("\"QRlEmple\",\"QNoExiste\"")}),
                      QStringLiteral("ADMIN s3creto 1A"), QStringLiteral("A"),
                      QStringLiteral("ADMIN"), QVariant()};
    server->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), args);
    EXPECT_EQ(args[4].toList().value(0).toString(),
              QStringLiteral("\"/opt/quendal/QRlEmple.sdql\",\"\""));
}

// Each test runs once per engine, with the engine in its name, so a difference in behavior shows
// as the failure of one of the two.
INSTANTIATE_TEST_SUITE_P(Engines, ApplyTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
