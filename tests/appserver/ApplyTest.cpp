// Changes through the main-table provider of RL_EMTAL: writes, keys, conflicts and refusals.
#include "ServerFixture.h"

#include <QDateTime>

using appserver::ChangeKind;
using appserver::Error;
using appserver::RowChange;

namespace {

const QString kMain = QStringLiteral("DtsPRlEmtal");
// Compared in full with the server's message, so a change of wording there has to be repeated
// here.
const QString kDuplicate =
    QStringLiteral("El empleado ya tiene relacionada la prenda, por favor Verifique.");
const QString kConflict = QStringLiteral(
    "El registro fue modificado o eliminado por otro usuario. Vuelva a consultar los datos.");

// Gives each test an applicant and a garment that can be paired without breaking a rule. Changes
// go through the server with apply(), while storedRow() reads the table directly, so a test can
// compare what the server answered with what it really wrote.
class ApplyTest : public ServerFixture {
protected:
    // An applicant of company 1 and a garment he has no size for yet, with two of its sizes.
    void SetUp() override {
        // Has to come first: the queries below read the database the base fixture prepares.
        ServerFixture::SetUp();
        // Pairs each applicant of the company with each of its garments and keeps a pair with no
        // assignment. Both codes must come from this one row, since the applicant may already hold
        // other garments.
        const auto free = raw(QStringLiteral(
            "SELECT E.COD_EMPL, P.COD_PREN FROM RL_EMPLE E, BI_PREND P "
            "WHERE E.COD_EMPR = 1 AND P.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM RL_EMTAL T "
            "WHERE T.COD_EMPR = 1 AND T.COD_EMPL = E.COD_EMPL AND T.COD_PREN = P.COD_PREN) "
            "ORDER BY E.COD_EMPL LIMIT 1"));
        ASSERT_EQ(free.size(), 1);
        applicant = free[0][0].toDouble();
        garment = free[0][1].toDouble();
        const auto sizes = raw(QStringLiteral("SELECT COD_TALL FROM BI_PRTAL WHERE COD_EMPR = 1 "
                                              "AND COD_PREN = %1 ORDER BY COD_TALL")
                                   .arg(garment));
        // One size is for the insert and the other for a later update. A failed ASSERT in SetUp
        // keeps the test body from running with unset codes.
        ASSERT_GE(sizes.size(), 2);
        size = sizes[0][0].toString();
        otherSize = sizes[1][0].toString();
    }

    // A valid row with two deliberate oddities: a client time in the year 2000, which the server
    // must replace, and two blanks after the size, which it must trim. Tests of refusals start
    // from this row and spoil one column.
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

    // `through` sends the change by a second server on the same file; left null, the fixture's own
    // server is used.
    QVariantMap apply(ChangeKind kind, const QVariantMap& original, const QVariantMap& current,
                      appserver::LocalAppServer* through = nullptr) {
        return (through ? through : server.get())->apply(kServer, kMain, {kind, original, current});
    }

    // Callers index the columns by position: 0 user, 1 state, 2 size, 3 time. The employee code is
    // printed with 'f' and no decimals because the default format keeps six significant digits:
    // 1234567 would become 1.23457e+06 and match no row.
    QList<QVariantList> storedRow(double code, double pren) const {
        return raw(QStringLiteral("SELECT ACT_USUA, ACT_ESTA, COD_TALL, ACT_HORA FROM RL_EMTAL "
                                  "WHERE COD_EMPR = 1 AND COD_EMPL = %1 AND COD_PREN = %2")
                       .arg(code, 0, 'f', 0)
                       .arg(pren));
    }

    double applicant = 0;
    double garment = 0;
    QString size;
    QString otherSize;
};

TEST_F(ApplyTest, InsertUpdateAndDeleteAreStoredAndSeenAfterReopening) {
    const QDateTime beforeInsert = QDateTime::currentDateTime().addMSecs(-1);
    const QVariantMap inserted = apply(ChangeKind::Insert, {}, newAssignment());
    // The answer is the complete stored row, with as many columns as newAssignment() sends.
    EXPECT_EQ(inserted.size(), 8);
    EXPECT_EQ(inserted.value("COD_TALL"), QVariant(size)); // without the trailing blanks
    EXPECT_EQ(inserted.value("COD_EMPL").toDouble(), applicant);
    const QDateTime insertedAt = inserted.value("ACT_HORA").toDateTime();
    EXPECT_GE(insertedAt, beforeInsert); // the server's time, not the client's
    EXPECT_LE(insertedAt, QDateTime::currentDateTime());

    auto stored = storedRow(applicant, garment);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][2].toString(), size); // stored without blanks too

    // Starts from the row the server returned, not from the one sent: the original has to carry
    // the stored time and the trimmed size to be recognised as current.
    QVariantMap current = inserted;
    current.insert("COD_TALL", otherSize);
    current.insert("ACT_ESTA", QStringLiteral("M"));
    const QVariantMap updated = apply(ChangeKind::Update, inserted, current);
    EXPECT_EQ(updated.value("COD_TALL"), QVariant(otherSize));
    EXPECT_EQ(updated.value("ACT_ESTA"), QVariant(QStringLiteral("M")));
    EXPECT_GE(updated.value("ACT_HORA").toDateTime(), insertedAt);

    // Drops the first server before a new one opens the file, so what is read next can only come
    // from disk.
    server.reset();
    server = std::make_unique<appserver::LocalAppServer>(path);
    const appserver::Params key{{"P_COD_EMPR", QVariant::fromValue(qint16(1))},
                                {"P_COD_EMPL", applicant},
                                {"P_COD_PREN", garment}};
    // This provider finds the row by its three key parameters, so one row means that the key
    // survived the update.
    EXPECT_EQ(open(QStringLiteral("DtsPExEmtal"), {}, key).rows.size(), 1);
    stored = storedRow(applicant, garment);
    EXPECT_EQ(stored[0][2].toString(), otherSize);

    // Uses the updated row as original, because the insert's values are out of date by now. A
    // delete has no resulting row, hence the empty map.
    EXPECT_TRUE(apply(ChangeKind::Delete, updated, {}).isEmpty());
    server = std::make_unique<appserver::LocalAppServer>(path);
    EXPECT_TRUE(open(QStringLiteral("DtsPExEmtal"), {}, key).rows.isEmpty());
}

TEST_F(ApplyTest, UpdateChangesOnlyTheColumnsSentAndMayMoveTheRowToAnotherGarment) {
    const QVariantMap original = firstAssignment();
    // Looks for garments this applicant does not have yet, so that the move cannot collide with an
    // existing key.
    const auto free = raw(QStringLiteral("SELECT P.COD_PREN FROM BI_PREND P WHERE P.COD_EMPR = 1 "
                                         "AND NOT EXISTS (SELECT 1 FROM RL_EMTAL T WHERE "
                                         "T.COD_EMPR = 1 AND T.COD_EMPL = %1 AND T.COD_PREN = "
                                         "P.COD_PREN)")
                              .arg(original.value("COD_EMPL").toDouble(), 0, 'f', 0));
    ASSERT_FALSE(free.isEmpty());
    const double newGarment = free[0][0].toDouble();
    // Sends just two columns. The size is cleared along with the move because sizes belong to a
    // garment, and the old one may not exist for the new garment.
    const QVariantMap updated =
        apply(ChangeKind::Update, original, {{"COD_PREN", newGarment}, {"COD_TALL", QVariant()}});
    EXPECT_EQ(updated.value("COD_PREN").toDouble(), newGarment);
    EXPECT_TRUE(updated.value("COD_TALL").isNull());
    // A column missing from the change keeps its value, unlike COD_TALL above, which was sent as
    // null and so became null.
    EXPECT_EQ(updated.value("ACT_USUA"), original.value("ACT_USUA"));
    EXPECT_EQ(updated.value("CAS_CONT"), original.value("CAS_CONT"));
    // Nothing is left under the old key: the row was moved, not copied.
    EXPECT_TRUE(
        storedRow(original.value("COD_EMPL").toDouble(), original.value("COD_PREN").toDouble())
            .isEmpty());
}

TEST_F(ApplyTest, SecondAssignmentOfAGarmentIsRefusedAsDuplicate) {
    const QVariantMap existing = firstAssignment();
    const QString before = snapshot();
    QVariantMap again = existing;
    // Without a size, the repeated key is the only thing the server can object to.
    again.insert("COD_TALL", QVariant());
    EXPECT_EQ(errorOf(Error::Kind::Duplicate, [&] { apply(ChangeKind::Insert, {}, again); }),
              kDuplicate);

    // Moving another of the applicant's assignments onto that garment is refused the same way.
    const auto sibling = raw(QStringLiteral("SELECT COD_PREN FROM RL_EMTAL WHERE COD_EMPR = 1 AND "
                                            "COD_EMPL = %1 AND COD_PREN <> %2")
                                 .arg(existing.value("COD_EMPL").toDouble(), 0, 'f', 0)
                                 .arg(existing.value("COD_PREN").toDouble()));
    ASSERT_FALSE(sibling.isEmpty());
    // Reads the sibling through the provider, as a client would, so that the original passed to
    // the update has the provider's own column types and values.
    const auto siblingRow = open(kMain,
                                 QStringLiteral("SELECT * FROM RL_EMTAL WHERE COD_EMPR = 1 "
                                                "AND COD_EMPL = :E AND COD_PREN = :P"),
                                 {{"E", existing.value("COD_EMPL")}, {"P", sibling[0][0]}});
    // The provider returns names and values in two parallel lists, while apply() wants them keyed
    // by column name.
    QVariantMap siblingOriginal;
    for (qsizetype i = 0; i < siblingRow.columns.size(); ++i)
        siblingOriginal.insert(siblingRow.columns[i].name, siblingRow.rows[0][i]);
    EXPECT_EQ(errorOf(Error::Kind::Duplicate,
                      [&] {
                          // The original is up to date, so this cannot be taken for a conflict;
                          // what fails is the new key, already used by `existing`.
                          apply(
                              ChangeKind::Update, siblingOriginal,
                              {{"COD_PREN", existing.value("COD_PREN")}, {"COD_TALL", QVariant()}});
                      }),
              kDuplicate);
    // Covers both attempts: neither the insert nor the move left a trace.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ApplyTest, RowChangedOrDeletedByAnotherServerIsNotOverwritten) {
    const QVariantMap read = firstAssignment(); // what this client read
    // A second server on the same file plays the other user. It shares no memory with the
    // fixture's server, so a conflict can be noticed only through the database.
    appserver::LocalAppServer other(path);
    // Picks another size of the same garment, so that the other user's update is itself valid.
    const auto sizes = raw(QStringLiteral("SELECT COD_TALL FROM BI_PRTAL WHERE COD_EMPR = 1 AND "
                                          "COD_PREN = %1 AND COD_TALL <> '%2'")
                               .arg(read.value("COD_PREN").toDouble())
                               .arg(read.value("COD_TALL").toString()));
    ASSERT_FALSE(sizes.isEmpty());
    const QVariantMap theirs =
        apply(ChangeKind::Update, read, {{"COD_TALL", sizes[0][0]}, {"ACT_USUA", "OTRO"}}, &other);
    // Taken after the other user's change, since that is the state the refused changes must
    // preserve.
    const QString afterTheirs = snapshot();

    // The other user changed the size and the user code, while this edit touches only the state.
    // It is still a conflict: columns that do not overlap are not merged.
    EXPECT_EQ(errorOf(Error::Kind::Conflict,
                      [&] {
                          apply(ChangeKind::Update, read, {{"ACT_ESTA", QStringLiteral("M")}});
                      }),
              kConflict);
    EXPECT_EQ(errorOf(Error::Kind::Conflict, [&] { apply(ChangeKind::Delete, read, {}); }),
              kConflict);
    EXPECT_EQ(snapshot(), afterTheirs);
    const auto stored =
        storedRow(read.value("COD_EMPL").toDouble(), read.value("COD_PREN").toDouble());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), QStringLiteral("OTRO"));

    // Once the row is deleted, even its latest values match nothing, and the update gets the same
    // message as for a changed row.
    apply(ChangeKind::Delete, theirs, {}, &other);
    EXPECT_EQ(errorOf(Error::Kind::Conflict, [&] { apply(ChangeKind::Update, theirs, {}); }),
              kConflict);
}

TEST_F(ApplyTest, OriginalTimestampStoredWithoutMillisecondsStillMatches) {
    QVariantMap read = firstAssignment();
    // Writes the time straight into the table as text with no fraction of a second, a form that
    // may differ from how the server writes it.
    rawExec(
        QStringLiteral("UPDATE RL_EMTAL SET ACT_HORA = '2025-05-06 07:08:09' WHERE COD_EMPR = 1 "
                       "AND COD_EMPL = %1 AND COD_PREN = %2")
            .arg(read.value("COD_EMPL").toDouble(), 0, 'f', 0)
            .arg(read.value("COD_PREN").toDouble()));
    // Read again because the first copy still holds the old time; it served only to supply the
    // key.
    read = firstAssignment();
    EXPECT_EQ(read.value("ACT_HORA").toDateTime(), QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9)));
    // Succeeds only if 07:08:09 as read by the client is matched with the stored text, whether or
    // not the comparison adds .000.
    const QVariantMap updated =
        apply(ChangeKind::Update, read, {{"ACT_ESTA", QStringLiteral("M")}});
    EXPECT_EQ(updated.value("ACT_ESTA"), QVariant(QStringLiteral("M")));
}

// One row of the refusal table. The loop hands `original` to apply() exactly as written here, so
// "update without key" carries nothing but the size. `current` is merged over newAssignment() for
// inserts, sent as is for updates and replaced by an empty map for deletes.
struct RefusedChange {
    const char* name;
    ChangeKind kind;
    QVariantMap original; // merged over the first assignment when not empty
    QVariantMap current;  // merged over a valid new assignment (insert) or sent as is (update)
    const char* messagePart;
};

TEST_F(ApplyTest, RefusedChangesWriteNothingAndNameWhatIsWrong) {
    const QVariantMap row = firstAssignment();
    // messagePart has to name the culprit, not just the kind of fault. The blank after
    // "identificación 1 " keeps the text from matching a longer number such as 12, and also
    // requires the code to be printed without decimals.
    const QList<RefusedChange> cases{
        {"unknown applicant",
         ChangeKind::Insert,
         {},
         {{"COD_EMPL", 1.0}},
         "postulante con identificación 1 "},
        {"unknown garment", ChangeKind::Insert, {}, {{"COD_PREN", 77.0}}, "prenda 77"},
        {"unknown size", ChangeKind::Insert, {}, {{"COD_TALL", QStringLiteral("ZZ")}}, "talla ZZ"},
        {"no garment", ChangeKind::Insert, {}, {{"COD_PREN", QVariant()}}, "COD_PREN"},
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
    const QString before = snapshot();
    for (const RefusedChange& c : cases) {
        // Adds the case's name to failures reported inside the loop, which would otherwise all
        // point to the same lines.
        SCOPED_TRACE(c.name);
        QVariantMap current = c.current;
        if (c.kind == ChangeKind::Insert) {
            current = newAssignment();
            // insert() replaces a value already present, so a case overrides just its own column:
            // 77 takes the place of the valid garment. DTFNOMPRENDA is not among the valid columns
            // and is added as a ninth.
            for (auto it = c.current.begin(); it != c.current.end(); ++it)
                current.insert(it.key(), it.value());
        }
        const QString message = errorOf(Error::Kind::Refused, [&] {
            apply(c.kind, c.original, c.kind == ChangeKind::Delete ? QVariantMap() : current);
        });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << message.toStdString();
    }
    // One comparison after the loop covers all the cases: a single write by one of them would show
    // here.
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ApplyTest, AssignmentWithoutSizeIsAccepted) {
    QVariantMap current = newAssignment();
    // A size of blanks only counts as no size: trimming leaves nothing, and null is stored instead
    // of being refused as an unknown size.
    current.insert("COD_TALL", QStringLiteral("   "));
    const QVariantMap stored = apply(ChangeKind::Insert, {}, current);
    EXPECT_TRUE(stored.value("COD_TALL").isNull());
}

TEST_F(ApplyTest, ProvidersWithoutAMainTableRefuseChanges) {
    const QString before = snapshot();
    // The returned message is dropped on purpose: the kind of error and the untouched database
    // matter here, not the wording.
    errorOf(Error::Kind::Refused, [&] {
        server->apply(kServer, QStringLiteral("DtsPTemporal"),
                      {ChangeKind::Insert, {}, newAssignment()});
    });
    EXPECT_EQ(snapshot(), before);
}

} // namespace
