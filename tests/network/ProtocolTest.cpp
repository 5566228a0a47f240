// The CBOR encodings of values, API types and messages: what goes in comes out, of the same
// kind, after a trip through bytes; anything malformed is refused.
#include <appserver/protocol/Messages.h>
#include <appserver/protocol/ProtocolError.h>
#include <appserver/protocol/Types.h>
#include <appserver/protocol/Variants.h>

#include <QDateTime>
#include <QSize>

#include <gtest/gtest.h>

using namespace appserver;
using namespace appserver::protocol;

namespace {

// Serialises the value and parses it again, so the decoders under test meet what the CBOR parser
// builds from bytes and not the object the encoder left in memory.
QCborValue throughBytes(const QCborValue& value) {
    return QCborValue::fromCbor(value.toCbor());
}

// Takes a value the whole way: encodeVariant, bytes, parser, decodeVariant. An error thrown on
// either side passes through to the calling test.
QVariant roundTrip(const QVariant& value) {
    return decodeVariant(throughBytes(encodeVariant(value)));
}

// Same kind and value, all the way down; QVariant's own == would let qint16 equal int.
void expectSame(const QVariant& expected, const QVariant& actual, const std::string& where = {}) {
    // The ASSERT macros return from this function alone, which is why it returns void. In a nested
    // value a fatal failure ends one level, and the caller's loop goes on to the next element.
    // `where` grows on the way down, so a failure names its path, such as "[3][1]".
    ASSERT_EQ(expected.isValid(), actual.isValid()) << where;
    // The kinds must agree before the branches below, which are chosen by the expected kind and
    // convert both sides to it. A conversion could otherwise hide that an int came back as a
    // qint16.
    ASSERT_EQ(expected.typeId(), actual.typeId())
        << where << ": " << expected.typeName() << " came back as " << actual.typeName();
    if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList a = expected.toList(), b = actual.toList();
        // Equal sizes are a precondition of the loop, since at() may not be called beyond the end
        // of a list.
        ASSERT_EQ(a.size(), b.size()) << where;
        for (qsizetype i = 0; i < a.size(); ++i)
            expectSame(a.at(i), b.at(i), where + "[" + std::to_string(i) + "]");
    } else if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap a = expected.toMap(), b = actual.toMap();
        // keys() is sorted, so one comparison settles both how many keys there are and what they
        // are called. A key holding a null therefore differs from a key that is absent.
        ASSERT_EQ(a.keys(), b.keys()) << where;
        for (const QString& key : a.keys())
            expectSame(a.value(key), b.value(key), where + "." + key.toStdString());
    } else if (expected.typeId() == QMetaType::QDateTime) {
        // QDateTime's == compares instants: 08:30 at +05:30 equals 03:00 UTC. The time spec and
        // the offset are compared apart, so a time that came back shifted into another zone fails.
        const QDateTime a = expected.toDateTime(), b = actual.toDateTime();
        EXPECT_EQ(a, b) << where;
        EXPECT_EQ(a.timeSpec(), b.timeSpec()) << where;
        EXPECT_EQ(a.offsetFromUtc(), b.offsetFromUtc()) << where;
    } else {
        // Both sides are of one kind by now, so == compares like with like. Qt holds a null
        // QString equal to an empty one, so this comparison does not tell those two apart.
        EXPECT_EQ(expected, actual) << where;
    }
}

// Each row is a QVariantList and becomes a QVariant on the way into expectSame, which walks it as
// a list. A failure then names row and position, as in "row 1[3]".
void expectSameRows(const QList<QVariantList>& expected, const QList<QVariantList>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        expectSame(expected.at(i), actual.at(i), "row " + std::to_string(i));
}

// Builds a tagged value by hand, so that a test can pair a tag with content that does not belong
// to it.
QCborValue tagged(quint64 tag, const QCborValue& value) {
    return QCborValue(QCborTag(tag), value);
}

// A money type of the host's kind: only a conversion to double is known.
struct Money {
    double amount = 0;
};

} // namespace

// The macro specialises a template of Qt's and so has to stand at global scope, after the type and
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Money)

TEST(VariantEncoding, EveryKindComesBackAsItWent) {
    // The last millisecond of a leap day, in local time: rounding to seconds or carrying into the
    // next day would show.
    const QDateTime local(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    // Values narrower than int go in through fromValue. Given to QVariant's constructor, a qint16
    // or a uchar would be promoted to int and the case would test another kind. The numbers sit at
    // the ends of their ranges or, like 5 and 2.0, where a shorter encoding could lose the kind.
    const QVariant cases[] = {
        QVariant(),
        true,
        QVariant::fromValue(qint16(-32768)),
        QVariant::fromValue(qint16(32767)),
        std::numeric_limits<int>::min(),
        7,
        QVariant::fromValue(qlonglong(5)), // small, yet not an int
        QVariant::fromValue(qlonglong(1) << 40),
        QVariant::fromValue(uchar(255)),
        QVariant::fromValue(1.5f),
        2.0, // whole, yet not an integer
        -0.25,
        QStringLiteral("Ñandú € \u4e2d"),
        QString(""), // empty, not null
        QByteArray("\0\x01\xff", 3),
        local,
        local.toUTC(),
        QDateTime(QDate(2024, 6, 1), QTime(8, 30), Qt::OffsetFromUTC, 5 * 3600 + 1800),
        QDateTime(),
        QVariantList{1, QStringLiteral("a"), QVariant(),
                     QVariantList{QVariant::fromValue(qint16(3)), QDateTime(local)}},
        QVariantMap{{QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))},
                    {QStringLiteral("COD_TALL"), QVariant()},
                    {QStringLiteral("LISTA"), QVariantList{2.5}}},
    };
    // An invalid QVariant has no type name, and a std::string cannot be built from a null pointer,
    // hence the fallback text.
    for (const QVariant& value : cases)
        expectSame(value, roundTrip(value), value.typeName() ? value.typeName() : "null");
}

// These conversions go one way, so the expected value is written in the kind that arrives and not
// in the kind that was sent: a QStringList is read back as a QVariantList of strings.
TEST(VariantEncoding, StringListsArriveAsListsAndOtherNumbersAsDoubles) {
    expectSame(QVariantList{QStringLiteral("a"), QStringLiteral("b")},
               roundTrip(QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // The converter has to be registered before the encoding, which has no other way to get a
    // number out of a Money. Registration holds for the whole process, not just for this test.
    QMetaType::registerConverter<Money, double>([](const Money& money) { return money.amount; });
    expectSame(12.5, roundTrip(QVariant::fromValue(Money{12.5})));
}

TEST(VariantEncoding, ValueWithoutNumberIsRefused) {
    // A try block stands in for EXPECT_THROW because the kind and the text of the error are
    // checked too. FAIL records the failure and returns, so the test does not fall through when
    // nothing is thrown.
    try {
        encodeVariant(QSize(1, 2));
        FAIL() << "a QSize was encoded";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), Error::Kind::Refused);
        EXPECT_TRUE(error.message().contains(QLatin1String("QSize")))
            << error.message().toStdString();
    }
}

TEST(VariantEncoding, MalformedValuesAreProtocolErrors) {
    // The tags are written out as numbers because the cases below put the wrong content under
    // them, which encodeVariant would not do.
    const quint64 smallInt = 0x51554E01, localDateTime = 0x51554E05;
    // All of these are well-formed CBOR, so they survive throughBytes and it is decodeVariant that
    // must refuse them. 40000 exceeds the 32767 a qint16 can hold. A day has 24 x 60 x 60 x 1000 =
    // 86400000 milliseconds, so the last one that fits in it is 86399999.
    const QCborValue cases[] = {
        tagged(0x51554E77, 1),                                // unknown tag
        tagged(smallInt, 40000),                              // out of range
        tagged(smallInt, QStringLiteral("1")),                // not an integer
        tagged(localDateTime, QCborArray{2460000}),           // one part
        tagged(localDateTime, QCborArray{2460000, 86400000}), // past midnight
        QCborMap{{1, 2}}.toCborValue(),                       // a key that is not text
        QCborValue(QCborSimpleType(99)),
        QCborValue(), // undefined
    };
    // The diagnostic notation in the message tells which value was let through, as the cases have
    // no names.
    for (const QCborValue& value : cases)
        EXPECT_THROW(decodeVariant(throughBytes(value)), ProtocolError)
            << value.toDiagnosticNotation().toStdString();
}

TEST(TypeEncoding, ParamsKeepOrderDuplicatesAndNulls) {
    // The name B appears twice with values of different kinds, and A has a null. Decoding into a
    // map keyed by name would drop one B and put A first.
    const Params params{{QStringLiteral("B"), 1},
                        {QStringLiteral("A"), QVariant()},
                        {QStringLiteral("B"), QVariant::fromValue(qint16(2))}};
    const Params back = decodeParams(throughBytes(encode(params)));
    ASSERT_EQ(back.size(), params.size());
    // Compared by position, since a repeated name does not identify a parameter.
    for (qsizetype i = 0; i < params.size(); ++i) {
        EXPECT_EQ(back.at(i).name, params.at(i).name);
        expectSame(params.at(i).value, back.at(i).value, params.at(i).name.toStdString());
    }
}

TEST(TypeEncoding, ResultSetKeepsColumnsAndTypedRows) {
    ResultSet result;
    // The text columns carry a length and the others 0, so both sorts of size make the trip.
    result.columns = {{QStringLiteral("ACT_USUA"), ColumnType::FixedChar, 8},
                      {QStringLiteral("NOM"), ColumnType::WideString, 40},
                      {QStringLiteral("COD_EMPR"), ColumnType::SmallInt, 0},
                      {QStringLiteral("CAS_CONT"), ColumnType::Integer, 0},
                      {QStringLiteral("COD_EMPL"), ColumnType::Float, 0},
                      {QStringLiteral("SAL"), ColumnType::Currency, 0},
                      {QStringLiteral("ACT_HORA"), ColumnType::DateTime, 0},
                      {QStringLiteral("BMP_REPO"), ColumnType::Blob, 0}};
    // The first row has a value of the kind that goes with each column, such as a qint16 for
    // SmallInt and a double for Float. The second has a null in each, which must come back as an
    // invalid QVariant whatever the column's type. The explicit length of 3 keeps the zero byte in
    // the blob.
    result.rows = {
        {QStringLiteral("ANA"), QStringLiteral("Pérez"), QVariant::fromValue(qint16(1)), 42, 1001.0,
         12.5, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), QByteArray("BM\0", 3)},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant()},
    };
    const ResultSet back = decodeResultSet(throughBytes(encode(result)));
    ASSERT_EQ(back.columns.size(), result.columns.size());
    for (qsizetype i = 0; i < result.columns.size(); ++i) {
        EXPECT_EQ(back.columns.at(i).name, result.columns.at(i).name);
        EXPECT_EQ(back.columns.at(i).type, result.columns.at(i).type);
        EXPECT_EQ(back.columns.at(i).size, result.columns.at(i).size);
    }
    expectSameRows(result.rows, back.rows);

    // Overwrites the rows of a good encoding with a single row of one value under eight columns.
    // The columns stay valid, so the mismatch in width is what has to be refused.
    QCborMap ragged = encode(result).toMap();
    ragged.insert(QStringLiteral("rows"), QCborArray{QCborArray{1}});
    EXPECT_THROW(decodeResultSet(ragged), ProtocolError);
}

TEST(TypeEncoding, RowChangesOfEveryKind) {
    // In `after` COD_TALL is present but null, as when a field is cleared. It has to arrive as a
    // key with a null value, because a missing key is something else to expectSame.
    const QVariantMap before{{QStringLiteral("COD_TALL"), QStringLiteral("M")},
                             {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))}};
    const QVariantMap after{{QStringLiteral("COD_TALL"), QVariant()},
                            {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))}};
    // An insert has no original row and a delete no current one. Those sides are empty maps here,
    // and must be empty maps again after decoding.
    for (const RowChange& change :
         {RowChange{ChangeKind::Insert, {}, after}, RowChange{ChangeKind::Update, before, after},
          RowChange{ChangeKind::Delete, before, {}}}) {
        const ApplyArguments back = decodeApplyArguments(
            throughBytes(encode(ApplyArguments{QStringLiteral("S"), QStringLiteral("P"), change})));
        EXPECT_EQ(back.serverName, QStringLiteral("S"));
        EXPECT_EQ(back.provider, QStringLiteral("P"));
        EXPECT_EQ(back.change.kind, change.kind);
        expectSame(change.original, back.change.original, "original");
        expectSame(change.current, back.change.current, "current");
    }
}

TEST(TypeEncoding, SignOnSessionOpenAndCall) {
    // A password with a letter outside ASCII and a space, and a negative company, show that text
    // and sign pass unchanged; the codec does not judge whether such a company exists.
    const SignOn credentials = decodeSignOn(
        throughBytes(encode(SignOn{QStringLiteral("ANA"), QStringLiteral("ñ 1"), -3})));
    EXPECT_EQ(credentials.user, QStringLiteral("ANA"));
    EXPECT_EQ(credentials.password, QStringLiteral("ñ 1"));
    EXPECT_EQ(credentials.company, -3);

    const SessionInfo session = decodeSessionInfo(
        throughBytes(encode(SessionInfo{QStringLiteral("ANA"), QStringLiteral("A"), 2})));
    EXPECT_EQ(session.user, QStringLiteral("ANA"));
    EXPECT_EQ(session.userType, QStringLiteral("A"));
    EXPECT_EQ(session.company, 2);

    const OpenArguments open = decodeOpenArguments(throughBytes(
        encode(OpenArguments{QStringLiteral("S"),
                             QStringLiteral("P"),
                             QStringLiteral("SELECT 1"),
                             {{QStringLiteral("X"), QVariant::fromValue(qint16(4))}}})));
    EXPECT_EQ(open.commandText, QStringLiteral("SELECT 1"));
    ASSERT_EQ(open.params.size(), 1);
    expectSame(QVariant::fromValue(qint16(4)), open.params.first().value);

    // The arguments mix a nested list, plain text, a null string and a null value, and serve
    // twice: in the call and in its result, which carries the arguments back beside the returned
    // value.
    const QVariantList args{QVariantList{QStringLiteral("'A'")}, QStringLiteral("u p 1A"),
                            QString(), QVariant()};
    const CallArguments call = decodeCallArguments(
        throughBytes(encode(CallArguments{QStringLiteral("S"), QStringLiteral("M"), args})));
    EXPECT_EQ(call.method, QStringLiteral("M"));
    expectSame(args, call.args);
    const CallResult result =
        decodeCallResult(throughBytes(encode(CallResult{QVariant::fromValue(uchar(1)), args})));
    expectSame(QVariant::fromValue(uchar(1)), result.value);
    expectSame(args, result.args);

    // The first map lacks fields a sign-on needs; the second value is an array where a map is
    // expected. Both must throw and not yield a structure with defaults.
    EXPECT_THROW(decodeSignOn(QCborMap{{QStringLiteral("user"), QStringLiteral("ANA")}}),
                 ProtocolError);
    EXPECT_THROW(decodeSessionInfo(QCborArray{}), ProtocolError);
}

TEST(TypeEncoding, ResultsOpenedInBatchesAndTheirCursors) {
    const ResultSet first{{{QStringLiteral("N"), ColumnType::Integer, 0}}, {{1}, {2}}};
    // Cursor 0 stands for a result that came whole, with nothing left to fetch; any other number,
    // like the 7 below, names the rest.
    const OpenedResult whole = decodeOpenedResult(throughBytes(encode(OpenedResult{first, 0})));
    EXPECT_EQ(whole.cursor, 0u);
    EXPECT_EQ(whole.result.rows.size(), 2);
    EXPECT_EQ(decodeOpenedResult(throughBytes(encode(OpenedResult{first, 7}))).cursor, 7u);
    // A result opened whole decodes as one opened in batches, and the other way round.
    EXPECT_EQ(decodeResultSet(throughBytes(encode(OpenedResult{first, 7}))).rows.size(), 2);

    const OpenArguments batched = decodeOpenArguments(
        throughBytes(encode(OpenArguments{QStringLiteral("S"), QStringLiteral("P"), {}, {}, 256})));
    EXPECT_EQ(batched.firstRows, 256);
    // A default OpenArguments makes the trip with firstRows 0. Together with the refusal of an
    // explicit 0 at the end of this test, this means the encoder leaves the field out when it is
    // 0.
    EXPECT_EQ(decodeOpenArguments(throughBytes(encode(OpenArguments{}))).firstRows, 0);

    const CursorArguments fetch =
        decodeCursorArguments(throughBytes(encode(CursorArguments{9, 5})));
    EXPECT_EQ(fetch.cursor, 9u);
    EXPECT_EQ(fetch.count, 5);
    // The width is passed to decodeFetchedRows from outside, here 1, because fetched rows travel
    // without their columns. The caller has to keep it from the result that was opened.
    const FetchedRows rows =
        decodeFetchedRows(throughBytes(encode(FetchedRows{{{3}, {QVariant()}}, true})), 1);
    EXPECT_TRUE(rows.more);
    ASSERT_EQ(rows.rows.size(), 2);
    expectSame(QVariant(3), rows.rows[0].value(0));

    // Cursor 0 names no cursor, a count may not be negative, and the last map has no count. The
    // encoder writes such arguments without complaint, so the check belongs to the decoder.
    const QCborValue malformed[] = {
        encode(CursorArguments{0, 5}),
        encode(CursorArguments{9, -1}),
        QCborMap{{QStringLiteral("cursor"), 9}},
    };
    for (const QCborValue& value : malformed)
        EXPECT_THROW(decodeCursorArguments(value), ProtocolError)
            << value.toDiagnosticNotation().toStdString();
    // The row has one value while two columns are announced, so the width given by the caller is
    // enforced.
    EXPECT_THROW(decodeFetchedRows(encode(FetchedRows{{{3}}, true}), 2), ProtocolError);
    // Without the field that says whether more rows follow, a reader could not tell the end of the
    // result, so its absence is an error and not a default.
    EXPECT_THROW(decodeFetchedRows(QCborMap{{QStringLiteral("rows"), QCborArray{}}}, 1),
                 ProtocolError);
    EXPECT_THROW(decodeOpenedResult(QCborMap{{QStringLiteral("columns"), QCborArray{}},
                                             {QStringLiteral("rows"), QCborArray{}},
                                             {QStringLiteral("cursor"), -2}}),
                 ProtocolError);
    // Here the field is present with the value 0, which is refused although leaving it out decodes
    // to 0.
    QCborMap noFirstRows = encode(OpenArguments{}).toMap();
    noFirstRows.insert(QStringLiteral("firstRows"), 0);
    EXPECT_THROW(decodeOpenArguments(noFirstRows), ProtocolError);
}

TEST(MessageEncoding, HelloRequestAndReplies) {
    // The messages of this test go from encoder to decoder as CBOR maps, without the trip through
    // bytes.
    const ClientHello client = decodeClientHello(encode(ClientHello{1, QStringLiteral("demo")}));
    EXPECT_EQ(client.version, 1);
    EXPECT_EQ(client.alias, QStringLiteral("demo"));
    const ServerHello server = decodeServerHello(encode(ServerHello{1, 4096}));
    EXPECT_EQ(server.maxFrame, 4096);

    const Request request = decodeRequest(
        encode(Request{9, Operation::Call, std::chrono::milliseconds(1500), QCborArray{1}}));
    EXPECT_EQ(request.id, 9u);
    EXPECT_EQ(request.operation, Operation::Call);
    EXPECT_EQ(request.deadline.count(), 1500);
    // The arguments stay a plain CBOR value at this level. Decoding them is a separate step, by
    // the function for the operation at hand.
    EXPECT_EQ(request.arguments, QCborValue(QCborArray{1}));

    const Reply result = decodeReply(encode(Reply{9, QCborValue(5), std::nullopt}));
    EXPECT_EQ(result.id, 9u);
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.result, QCborValue(5));

    const Reply error =
        decodeReply(encode(failed(9, Error(Error::Kind::Conflict, QStringLiteral("cambió")))));
    // Asserted, not merely expected, because the lines below dereference the optional.
    ASSERT_TRUE(error.failure);
    EXPECT_EQ(error.failure->kind, Error::Kind::Conflict);
    EXPECT_EQ(error.failure->message, QStringLiteral("cambió"));
}

TEST(MessageEncoding, RefusalInPlaceOfTheHelloIsThrown) {
    try {
        // The refusal is an ordinary failed reply, with id 0 because no request has been made yet.
        // decodeServerHello has to recognise it and throw an Error of the kind and message it
        // carries.
        decodeServerHello(encode(failed(0, Error(Error::Kind::NotFound, QStringLiteral("no")))));
        FAIL() << "the refusal was taken for a hello";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), Error::Kind::NotFound);
        EXPECT_EQ(error.message(), QStringLiteral("no"));
    }
}

TEST(MessageEncoding, MalformedRequestsAreProtocolErrors) {
    // One valid request is the base for the cases, each of which differs from it in a single
    // field, so a refusal can be put down to that field.
    const QCborMap valid = encode(Request{1, Operation::Open, std::chrono::milliseconds(10), {}});
    // Works on a copy, so the cases do not affect each other; insert replaces the value when the
    // key is already there.
    auto with = [&](const char* key, const QCborValue& value) {
        QCborMap changed = valid;
        changed.insert(QLatin1String(key), value);
        return changed;
    };
    QCborMap withoutDeadline = valid;
    withoutDeadline.remove(QStringLiteral("deadline"));
    const QCborMap cases[] = {
        with("deadline", 0),
        withoutDeadline,
        with("id", 0),
        with("operation", QStringLiteral("drop")),
        with("type", QStringLiteral("hello")),
    };
    for (const QCborMap& message : cases)
        EXPECT_THROW(decodeRequest(message), ProtocolError)
            << message.toCborValue().toDiagnosticNotation().toStdString();
    // A valid request is still no hello: the decoder checks the type of the message before it
    // trusts the fields.
    EXPECT_THROW(decodeClientHello(valid), ProtocolError);
}
