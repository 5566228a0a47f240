// Late-bound methods, sign-on and the statement log.
#include "ServerFixture.h"

using appserver::ChangeKind;
using appserver::Error;

namespace {

// Calls the server's methods by name and compares what they return, what they write back and what
// the statement log receives. A late-bound call takes its arguments as a modifiable list, so an
// answer can arrive as the return value or in one of the argument slots, and the tests keep that
// list in a variable to read it afterwards. Notes are read back through a second server on the
// same path, which shows that they outlive the server that saved them. The log test runs a fixed
// sequence of requests and then checks the entries by position, so the order of its calls matters.
class MethodsTest : public ServerFixture {
protected:
    // Builds the five positional arguments. The program names travel as one text inside a
    // one-element list, and the last slot starts empty because the call puts its answer there. The
    // second argument holds the password text that the log test later searches for.
    QVariantList programArgs(const QString& programs) const {
        return {QVariant(QVariantList{programs}), QStringLiteral("ADMIN s3creto 1A"),
                QStringLiteral("A"), QStringLiteral("ADMIN"), QVariant()};
    }
};

TEST_F(MethodsTest, ProgramPathsAnswerInOrderAsQuotedCommaText) {
    QVariantList args = programArgs(QStringLiteral("\"QBiPrend\", \"QRlEmple\""));
    // The return value stays invalid because the answer comes back through the fifth argument.
    EXPECT_FALSE(
        server->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), args).isValid());
    // Checked with ASSERT because the lines below index up to args[4].
    ASSERT_EQ(args.size(), 5);
    ASSERT_EQ(args[4].typeId(), QMetaType::QVariantList);
    // The whole answer is one text in a one-element list. The blank after the comma in the request
    // is not carried into it.
    EXPECT_EQ(args[4].toList().value(0).toString(),
              QStringLiteral("\"/opt/quendal/QBiPrend.sdql\",\"/opt/quendal/QRlEmple.sdql\""));
    // The input arguments come back unchanged beside the filled slot.
    EXPECT_EQ(args[2], QVariant(QStringLiteral("A")));
    EXPECT_EQ(args[3], QVariant(QStringLiteral("ADMIN")));

    // Paths follow the order of the request. The unknown middle name yields an empty pair of
    // quotes, so the third path still lines up with the third name.
    args = programArgs(QStringLiteral("\"QRlEmple\",\"QNoExiste\",\"QBiPrend\""));
    server->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), args);
    EXPECT_EQ(args[4].toList().value(0).toString(),
              QStringLiteral("\"/opt/quendal/QRlEmple.sdql\",\"\",\"/opt/quendal/QBiPrend.sdql\""));

    // No names give an empty text, not an empty pair of quotes.
    args = programArgs(QString());
    server->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), args);
    EXPECT_EQ(args[4].toList().value(0).toString(), QString());
}

TEST_F(MethodsTest, MethodsCheckTheirArgumentsAndUnknownOnesAreNotFound) {
    // Gives one argument of the five. The explicit QVariant keeps the inner list as a single
    // element of the outer one.
    QVariantList tooFew{QVariant(QVariantList{QStringLiteral("\"QBiPrend\"")})};
    errorOf(Error::Kind::Refused,
            [&] { server->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), tooFew); });
    QVariantList none;
    // errorOf hands back the message, which must name the method that was not found.
    EXPECT_TRUE(errorOf(Error::Kind::NotFound, [&] {
                    server->call(kServer, QStringLiteral("Inexistente"), none);
                }).contains(QLatin1String("Inexistente")));
}

TEST_F(MethodsTest, NotesAreKeptPerFormAndUserAndReplaced) {
    // Takes the server as a parameter so that the same read works on the fixture's server and on
    // the reopened one.
    auto read = [&](appserver::LocalAppServer& s, const QString& form, const QString& user) {
        QVariantList args{form, user};
        return s.call(kServer, QStringLiteral("LeerNotas"), args).toString();
    };
    auto save = [&](const QString& form, const QString& user, const QString& text) {
        QVariantList args{form, user, text};
        server->call(kServer, QStringLiteral("GuardarNotas"), args);
    };
    // A note that was never saved reads as empty text, not as an error.
    EXPECT_EQ(read(*server, "FrmRlEmtal", "ADMIN"), QString());
    save("FrmRlEmtal", "ADMIN", "Revisar tallas de botas");
    save("FrmRlEmtal", "JPEREZ", "Otra nota");
    // Same form and user as the first save, so this text takes its place. The line break must
    // survive storage.
    save("FrmRlEmtal", "ADMIN", "Tallas revisadas\nen diciembre");
    appserver::LocalAppServer reopened(path);
    EXPECT_EQ(read(reopened, "FrmRlEmtal", "ADMIN"),
              QStringLiteral("Tallas revisadas\nen diciembre"));
    // Replacing ADMIN's note left the other user's note on the same form alone.
    EXPECT_EQ(read(reopened, "FrmRlEmtal", "JPEREZ"), QStringLiteral("Otra nota"));
    EXPECT_EQ(read(reopened, "FrmOtra", "ADMIN"), QString());
}

TEST_F(MethodsTest, SignOnTrustsTheLocalUser) {
    // The password is an arbitrary text and sign-on still succeeds. The company in the session is
    // the one requested.
    const auto session =
        server->signOn({QStringLiteral("JPEREZ"), QStringLiteral("cualquiera"), 3});
    EXPECT_EQ(session.user, QStringLiteral("JPEREZ"));
    EXPECT_EQ(session.userType, QStringLiteral("A"));
    EXPECT_EQ(session.company, 3);
}

TEST_F(MethodsTest, StatementLogRecordsEveryRequestInOrderWithoutThePassword) {
    // Holds its own copies, so entries can be examined after the callback has returned.
    struct Entry {
        QString provider;
        QString text;
        appserver::Params params;
    };
    QList<Entry> log;
    // Installed before the first request, since the checks below count entries from zero.
    server->sessions().setStatementLog(
        [&log](const QString& provider, const QString& text, const appserver::Params& params) {
            log.append({provider, text, params});
        });

    // fromValue keeps the company a 16-bit integer; passing the qint16 directly would promote it
    // to int.
    open(QStringLiteral("DtsPBiPrend"), {},
         {{"PCODPREN", 1.0}, {"PCODEMPR", QVariant::fromValue(qint16(1))}});
    QVariantList args = programArgs(QStringLiteral("\"QBiPrend\""));
    server->call(kServer, QStringLiteral("BuscarPathProgramaArreglo"), args);
    const QVariantMap row = firstAssignment();
    server->apply(kServer, QStringLiteral("DtsPRlEmtal"),
                  {ChangeKind::Update, row, {{"ACT_ESTA", QStringLiteral("M")}}});
    errorOf(Error::Kind::Refused,
            [&] { open(QStringLiteral("DtsPTemporal"), QStringLiteral("DELETE FROM RL_EMTAL")); });

    // The five entries are the open, the method call, the open inside firstAssignment, the update
    // and the refused DELETE. A refused statement is logged too.
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[0].provider, QStringLiteral("DtsPBiPrend"));
    ASSERT_EQ(log[0].params.size(), 2);
    EXPECT_EQ(log[0].params[0].name, QStringLiteral("PCODPREN"));
    EXPECT_EQ(log[1].provider, QStringLiteral("BuscarPathProgramaArreglo"));
    ASSERT_EQ(log[1].params.size(), 5);
    // The whole sign-on argument is masked, not just the password within it, while the plain user
    // name in the fourth stays readable.
    EXPECT_EQ(log[1].params[1].value, QVariant(QStringLiteral("****")));
    EXPECT_EQ(log[1].params[3].value, QVariant(QStringLiteral("ADMIN")));
    EXPECT_EQ(log[2].provider, QStringLiteral("DtsPRlEmtal")); // firstAssignment's open
    EXPECT_EQ(log[3].text, QStringLiteral("UPDATE"));
    // An update logs the changed field alone, not the row that was passed to identify it.
    ASSERT_EQ(log[3].params.size(), 1);
    EXPECT_EQ(log[3].params[0].name, QStringLiteral("ACT_ESTA"));
    EXPECT_EQ(log[4].text, QStringLiteral("DELETE FROM RL_EMTAL"));
    for (const Entry& entry : log)
        for (const appserver::Param& param : entry.params)
            EXPECT_FALSE(param.value.toString().contains(QLatin1String("s3creto")));
}

} // namespace
