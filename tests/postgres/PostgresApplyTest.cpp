// Changes through the main-table provider and the notes methods on PostgreSQL: writes, keys,
// conflicts, duplicates and refusals, with the same messages as on SQLite.
#include "PostgresFixture.h"

#include <QDateTime>

using appserver::ChangeKind;
using appserver::Error;

namespace {

const QString kMain = QStringLiteral("DtsPRlEmtal");
// Compared as a whole with the error's text, so a change of wording on the server's side fails
// these tests.
const QString kDuplicate =
    QStringLiteral("El empleado ya tiene relacionada la prenda, por favor Verifique.");
const QString kConflict = QStringLiteral(
    "El registro fue modificado o eliminado por otro usuario. Vuelva a consultar los datos.");

// Changes go through the fixture's server or a second one, and are checked by raw SQL, by a
// snapshot or by reading through the other server. The row that an apply returns serves as the
// original of the next change.
class PostgresApplyTest : public PostgresFixture {
protected:
    // An applicant of company 1 and a garment he has no size for yet, with two of its sizes.
    void SetUp() override {
        PostgresFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before any query is made.
        if (IsSkipped())
            return;
        const auto free = raw(QStringLiteral(
            "SELECT E.COD_EMPL, P.COD_PREN FROM RL_EMPLE E, BI_PREND P "
            "WHERE E.COD_EMPR = 1 AND P.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM RL_EMTAL T "
            "WHERE T.COD_EMPR = 1 AND T.COD_EMPL = E.COD_EMPL AND T.COD_PREN = P.COD_PREN) "
            "ORDER BY E.COD_EMPL LIMIT 1"));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without an
        // applicant and a garment.
        ASSERT_EQ(free.size(), 1);
        applicant = free[0][0].toDouble();
        garment = free[0][1].toDouble();
        // The sizes are stored padded with blanks; rtrim gives the form in which the server
        // returns them.
        const auto sizes = raw(QStringLiteral("SELECT rtrim(COD_TALL) FROM BI_PRTAL WHERE "
                                              "COD_EMPR = 1 AND COD_PREN = %1 ORDER BY 1")
                                   .arg(garment));
        ASSERT_GE(sizes.size(), 2);
        size = sizes[0][0].toString();
        otherSize = sizes[1][0].toString();
    }

    // A valid row for the free pair, with two details that the server must not keep as sent: a
    // time in the year 2000, which it replaces with its own, and blanks after the size, which it
    // strips.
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

    // Without a server in through, the change goes to the fixture's own; passing another one plays
    // a second client.
    QVariantMap apply(ChangeKind kind, const QVariantMap& original, const QVariantMap& current,
                      appserver::AppServer* through = nullptr) {
        return (through ? through : server.get())->apply(kServer, kMain, {kind, original, current});
    }

    // The stored row as text: user, state, size, time.
    QList<QVariantList> storedRow(const QVariant& code, const QVariant& pren) const {
        // The format 'f' with no decimals writes the applicant's code with all its digits, where
        // the default format may turn a large number into one with an exponent.
        return raw(QStringLiteral("SELECT rtrim(ACT_USUA), ACT_ESTA, COD_TALL, ACT_HORA "
                                  "FROM RL_EMTAL WHERE COD_EMPR = 1 AND COD_EMPL = %1 "
                                  "AND COD_PREN = %2")
                       .arg(code.toDouble(), 0, 'f', 0)
                       .arg(pren.toDouble()));
    }

    double applicant = 0;
    double garment = 0;
    QString size;
    QString otherSize;
};

TEST_F(PostgresApplyTest, InsertUpdateAndDeleteAreStoredAndSeenByAnotherServer) {
    // One millisecond of margin, so that rounding in the stamped time cannot place it before this
    // moment.
    const QDateTime beforeInsert = QDateTime::currentDateTime().addMSecs(-1);
    const QVariantMap inserted = apply(ChangeKind::Insert, {}, newAssignment());
    // All eight columns of the new row come back, the null CAS_CONT included.
    EXPECT_EQ(inserted.size(), 8);
    EXPECT_EQ(inserted.value("COD_TALL"), QVariant(size)); // without the padding
    EXPECT_EQ(inserted.value("COD_EMPL").toDouble(), applicant);
    const QDateTime insertedAt = inserted.value("ACT_HORA").toDateTime();
    EXPECT_GE(insertedAt, beforeInsert); // the server's time, not the client's
    EXPECT_LE(insertedAt, QDateTime::currentDateTime());
    // value(0) gives an empty result when there is no row, so a missing row fails the comparison
    // instead of breaking the test.
    EXPECT_EQ(storedRow(applicant, garment).value(0).value(0), QVariant(QStringLiteral("JPEREZ")));

    // Built on the returned row and not on newAssignment, because the original of an update must
    // match what is stored, including the time that the server set.
    QVariantMap current = inserted;
    current.insert("COD_TALL", otherSize);
    current.insert("ACT_ESTA", QStringLiteral("M"));
    const QVariantMap updated = apply(ChangeKind::Update, inserted, current);
    EXPECT_EQ(updated.value("COD_TALL"), QVariant(otherSize));
    EXPECT_EQ(updated.value("ACT_ESTA"), QVariant(QStringLiteral("M")));

    // Reading through a second server shows that each change was committed and is not just visible
    // to the server that made it.
    const auto other = newServer();
    const appserver::Params key{{"P_COD_EMPR", QVariant::fromValue(qint16(1))},
                                {"P_COD_EMPL", applicant},
                                {"P_COD_PREN", garment}};
    EXPECT_EQ(other->open(kServer, QStringLiteral("DtsPExEmtal"), {}, key).rows.size(), 1);
    // The original is now the updated row, since the inserted one no longer matches. A delete has
    // no row to return, so its result is empty.
    EXPECT_TRUE(apply(ChangeKind::Delete, updated, {}).isEmpty());
    EXPECT_TRUE(other->open(kServer, QStringLiteral("DtsPExEmtal"), {}, key).rows.isEmpty());
}

TEST_F(PostgresApplyTest, SecondAssignmentOfAGarmentIsRefusedAsDuplicateEvenFromAnotherServer) {
    const QVariantMap existing = firstAssignment();
    const QString before = snapshot();
    QVariantMap again = existing;
    // The key is made of company, applicant and garment, so a different size does not make the row
    // a new one.
    again.insert("COD_TALL", QVariant());
    EXPECT_EQ(errorOf(Error::Kind::Duplicate, [&] { apply(ChangeKind::Insert, {}, again); }),
              kDuplicate);
    EXPECT_EQ(snapshot(), before);

    // Two servers insert the same new row: the second one meets the key.
    const auto other = newServer();
    apply(ChangeKind::Insert, {}, newAssignment(), other.get());
    EXPECT_EQ(
        errorOf(Error::Kind::Duplicate, [&] { apply(ChangeKind::Insert, {}, newAssignment()); }),
        kDuplicate);
    // The failed change left the server's connection usable.
    EXPECT_EQ(storedRow(applicant, garment).size(), 1);
    // The row was stored by the other server, so this one has to read it, with its server time,
    // before it can update it.
    const QVariantMap read =
        firstRow(open(kMain,
                      QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                     "COD_EMPL = :E AND COD_PREN = :P"),
                      {{"E", applicant}, {"P", garment}}));
    EXPECT_EQ(
        apply(ChangeKind::Update, read, {{"ACT_ESTA", QStringLiteral("M")}}).value("ACT_ESTA"),
        QVariant(QStringLiteral("M")));
}

TEST_F(PostgresApplyTest, RowChangedOrDeletedByAnotherServerIsNotOverwritten) {
    const QVariantMap read = firstAssignment(); // what this client read
    const auto other = newServer();
    // Leaves out the size the row already has, so that the other server's update really changes
    // it.
    const auto sizes = raw(QStringLiteral("SELECT rtrim(COD_TALL) FROM BI_PRTAL WHERE COD_EMPR = 1 "
                                          "AND COD_PREN = %1 AND COD_TALL <> '%2'")
                               .arg(read.value("COD_PREN").toDouble())
                               .arg(read.value("COD_TALL").toString()));
    ASSERT_FALSE(sizes.isEmpty());
    const QVariantMap theirs = apply(
        ChangeKind::Update, read, {{"COD_TALL", sizes[0][0]}, {"ACT_USUA", "OTRO"}}, other.get());
    const QString afterTheirs = snapshot();

    // The update touches only ACT_ESTA, a column the other server left alone, and is still
    // refused: the whole row as read is compared, and its size and user are out of date.
    EXPECT_EQ(errorOf(Error::Kind::Conflict,
                      [&] {
                          apply(ChangeKind::Update, read, {{"ACT_ESTA", QStringLiteral("M")}});
                      }),
              kConflict);
    EXPECT_EQ(errorOf(Error::Kind::Conflict, [&] { apply(ChangeKind::Delete, read, {}); }),
              kConflict);
    EXPECT_EQ(snapshot(), afterTheirs);

    // Their own row as read back matches, padded fixed text and timestamps included.
    const QVariantMap mine = apply(ChangeKind::Update, theirs, {{"ACT_ESTA", QStringLiteral("M")}});
    // Only ACT_ESTA was sent, so columns missing from the current values keep what is stored, here
    // the other client's user.
    EXPECT_EQ(mine.value("ACT_USUA"), QVariant(QStringLiteral("OTRO")));
    apply(ChangeKind::Delete, mine, {}, other.get());
    // With the row gone, even an update that changes no column is reported as a conflict.
    EXPECT_EQ(errorOf(Error::Kind::Conflict, [&] { apply(ChangeKind::Update, mine, {}); }),
              kConflict);
}

TEST_F(PostgresApplyTest, TimestampStoredWithMicrosecondsStillMatchesTheMillisecondsRead) {
    QVariantMap read = firstAssignment();
    // Written by raw SQL because a QDateTime holds milliseconds only and could not carry the last
    // three digits.
    raw(QStringLiteral("UPDATE RL_EMTAL SET ACT_HORA = '2025-05-06 07:08:09.123456' "
                       "WHERE COD_EMPR = 1 AND COD_EMPL = %1 AND COD_PREN = %2")
            .arg(read.value("COD_EMPL").toDouble(), 0, 'f', 0)
            .arg(read.value("COD_PREN").toDouble()));
    // Read again after the raw update; the first reading served to find the key and now has an
    // outdated time.
    read = firstAssignment();
    EXPECT_EQ(read.value("ACT_HORA").toDateTime(),
              QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9, 123)));
    // The original carries .123 while the table holds .123456. An exact comparison would find no
    // such row and report a conflict, so the match has to be made to the millisecond.
    EXPECT_EQ(
        apply(ChangeKind::Update, read, {{"ACT_ESTA", QStringLiteral("M")}}).value("ACT_ESTA"),
        QVariant(QStringLiteral("M")));
}

TEST_F(PostgresApplyTest, RefusedChangesWriteNothingAndNameWhatIsWrong) {
    const QVariantMap row = firstAssignment();
    // Each case is wrong in one respect, so the message can only come from that. The unknown codes
    // rely on company 1 having no applicant 1 and no garment 77. The last case has an original
    // without key columns, which leaves nothing to find the row by.
    const struct {
        const char* name;
        ChangeKind kind;
        QVariantMap original;
        QVariantMap current; // merged over a valid new assignment for an insert
        const char* messagePart;
    } cases[] = {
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
        {"user code too long",
         ChangeKind::Insert,
         {},
         {{"ACT_USUA", QStringLiteral("USUARIO09")}},
         "ACT_USUA"},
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
    };
    const QString before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap current = c.current;
        if (c.kind == ChangeKind::Insert) {
            current = newAssignment();
            // The case's values replace those of the valid row, so a null COD_PREN is sent as null
            // and not left out.
            for (auto it = c.current.begin(); it != c.current.end(); ++it)
                current.insert(it.key(), it.value());
        }
        const QString message =
            errorOf(Error::Kind::Refused, [&] { apply(c.kind, c.original, current); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << message.toStdString();
    }
    // One comparison after all the cases: a write by any of them would show here.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PostgresApplyTest, NotesAreKeptPerFormAndUserAndReplaced) {
    // The arguments are put in a named list because call can write results back into it, as the
    // last call of this test does.
    auto read = [&](appserver::AppServer& s, const QString& user) {
        QVariantList args{QStringLiteral("FrmRlEmtal"), user};
        return s.call(kServer, QStringLiteral("LeerNotas"), args).toString();
    };
    auto save = [&](const QString& user, const QString& text) {
        QVariantList args{QStringLiteral("FrmRlEmtal"), user, text};
        server->call(kServer, QStringLiteral("GuardarNotas"), args);
    };
    // A user without notes gets an empty text and no error.
    EXPECT_EQ(read(*server, "ADMIN"), QString());
    save("ADMIN", "Revisar tallas de botas");
    save("JPEREZ", "Otra nota");
    // The second note of ADMIN replaces the first and is not added to it, while the note of JPEREZ
    // stays. The line break must come back unchanged.
    save("ADMIN", "Tallas revisadas\nen diciembre");
    const auto other = newServer();
    EXPECT_EQ(read(*other, "ADMIN"), QStringLiteral("Tallas revisadas\nen diciembre"));
    EXPECT_EQ(read(*other, "JPEREZ"), QStringLiteral("Otra nota"));

    // The last, empty argument receives the result. Two programs are asked for in one text, and
    // the answer keeps their order: the known one gets its path and the unknown one an empty pair
    // of quotes, so positions still correspond.
    QVariantList args{QVariant(QVariantList{QStringLiteral("\"QRlEmple\",\"QNoExiste\"")}),
                      QStringLiteral("ADMIN s3creto 1A"), QStringLiteral("A"),
                      QStringLiteral("ADMIN"), QVariant()};
    server->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), args);
    EXPECT_EQ(args[4].toList().value(0).toString(),
              QStringLiteral("\"/opt/quendal/QRlEmple.sdql\",\"\""));
}

} // namespace
