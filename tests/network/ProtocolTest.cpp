// The encodings of values, API types, rows and messages: what goes in comes out, of the same
// kind, after a trip through bytes; anything malformed is refused.
#include <appserver/RowCollector.h>
#include <appserver/protocol/Messages.h>
#include <appserver/protocol/ProtocolError.h>
#include <appserver/protocol/Rows.h>
#include <appserver/protocol/Types.h>
#include <appserver/protocol/Variants.h>

#include <QCborArray>
#include <QCborValue>
#include <QDateTime>
#include <QSize>

#include <gtest/gtest.h>

using namespace appserver;
using namespace appserver::protocol;

namespace {

// Encodes one value and decodes the bytes as a whole message, so a test also fails when the
// encoder leaves bytes over that the decoder does not consume.
QVariant roundTrip(const QVariant& value) {
    return decodeVariant(encodeVariant(value));
}

// Takes ints because a braced list of char would refuse constants such as 0x80 where char is
// signed. The cast keeps the low eight bits, so values from 0 to 255 each become one byte.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (const int value : values)
        result.append(char(value));
    return result;
}

// The hellos encode to a CBOR map, while requests and replies encode straight to bytes; this turns
// a map into the bytes that the hello decoders take.
QByteArray cbor(const QCborMap& map) {
    return map.toCborValue().toCbor();
}

// Same kind and value, all the way down; QVariant's own == would let qint16 equal int.
void expectSame(const QVariant& expected, const QVariant& actual, const std::string& where = {}) {
    // A failed ASSERT leaves only this call, not the test: the caller's loop goes on to its next
    // value, and a nested failure does not stop the siblings of the value that failed.
    ASSERT_EQ(expected.isValid(), actual.isValid()) << where;
    ASSERT_EQ(expected.typeId(), actual.typeId())
        << where << ": " << expected.typeName() << " came back as " << actual.typeName();
    if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList a = expected.toList(), b = actual.toList();
        // Equal sizes are required before the loop, which indexes both lists by the positions of
        // the first.
        ASSERT_EQ(a.size(), b.size()) << where;
        // The path grows with the depth: the qint16 inside the nested list of
        // EveryKindComesBackAsItWent is reported as "QVariantList[3][0]".
        for (qsizetype i = 0; i < a.size(); ++i)
            expectSame(a.at(i), b.at(i), where + "[" + std::to_string(i) + "]");
    } else if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap a = expected.toMap(), b = actual.toMap();
        // Comparing the keys first matters for null entries: value() gives an invalid QVariant for
        // a missing key, so a lost entry whose value was null would otherwise pass as equal.
        ASSERT_EQ(a.keys(), b.keys()) << where;
        for (const QString& key : a.keys())
            expectSame(a.value(key), b.value(key), where + "." + key.toStdString());
    } else if (expected.typeId() == QMetaType::QDateTime) {
        const QDateTime a = expected.toDateTime(), b = actual.toDateTime();
        // Equality of QDateTime compares instants, so 08:30 at +05:30 equals 03:00 UTC. The two
        // checks after this one are what catch a value that came back at the right instant but in
        // another time spec or offset.
        EXPECT_EQ(a, b) << where;
        EXPECT_EQ(a.timeSpec(), b.timeSpec()) << where;
        EXPECT_EQ(a.offsetFromUtc(), b.offsetFromUtc()) << where;
    } else {
        EXPECT_EQ(expected, actual) << where;
    }
}

// Compares whole rows through expectSame, each QVariantList being wrapped in a QVariant, so a cell
// of the wrong type fails even when its number is equal.
void expectSameRows(const QList<QVariantList>& expected, const QList<QVariantList>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        expectSame(expected.at(i), actual.at(i), "row " + std::to_string(i));
}

// A money type of the host's kind: only a conversion to double is known.
struct Money {
    double amount = 0;
};

} // namespace

// Has to stand at global scope and before the first QVariant::fromValue of a Money; it is what
// lets a QVariant hold the type.
Q_DECLARE_METATYPE(Money)

TEST(VariantEncoding, EveryKindComesBackAsItWent) {
    // A leap day at its last millisecond, 86,399,999 after midnight. One millisecond more is no
    // time of that day, which the malformed values below cover with "past midnight".
    const QDateTime local(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    // The numbers sit at the edges of their types or look like a narrower one: 1 << 40 does not
    // fit in 32 bits, and 2.0 must stay a double. The byte array is given its length, 3, because
    // it begins with a zero byte that would otherwise end it. The last two cases nest nulls, lists
    // and typed numbers, so the kinds must also survive inside containers.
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
    // An invalid QVariant has a null typeName(), from which no std::string may be built; "null"
    // stands in for it.
    for (const QVariant& value : cases)
        expectSame(value, roundTrip(value), value.typeName() ? value.typeName() : "null");
}

TEST(VariantEncoding, StringListsArriveAsListsAndOtherNumbersAsDoubles) {
    // The expected side is written as a QVariantList because expectSame compares type ids: a
    // QStringList is not given back as one, only its strings in order.
    expectSame(QVariantList{QStringLiteral("a"), QStringLiteral("b")},
               roundTrip(QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Must run before the value is encoded, since the conversion is looked up at run time. It is
    // registered for the whole process and stays so for the tests that run after this one.
    QMetaType::registerConverter<Money, double>([](const Money& money) { return money.amount; });
    expectSame(12.5, roundTrip(QVariant::fromValue(Money{12.5})));
}

TEST(VariantEncoding, ValueWithoutNumberIsRefused) {
    try {
        // QSize has no conversion to a double, so unlike Money it has no form to travel in. The
        // error must be of kind Refused and name the type, so that the caller can tell which value
        // was at fault.
        encodeVariant(QSize(1, 2));
        FAIL() << "a QSize was encoded";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), Error::Kind::Refused);
        EXPECT_TRUE(error.message().contains(QLatin1String("QSize")))
            << error.message().toStdString();
    }
}

TEST(VariantEncoding, MalformedValuesAreProtocolErrors) {
    // Each case breaks one rule of the encoding. Integers travel seven bits a byte, lowest first,
    // the top bit meaning that more follow, and signed ones are doubled when not negative: 0x80,
    // 0xf1, 0x04 gives 0 + 113 * 128 + 4 * 16384 = 80000, which is 40000, above the 32767 of a
    // qint16.
    const QByteArray cases[] = {
        bytes({77}),                              // unknown tag
        bytes({4, 0x80, 0xf1, 0x04}),             // a qint16 out of range (40000)
        bytes({3, 0x80, 0x80, 0x80, 0x80, 0x40}), // an int out of range
        bytes({6, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}), // over 64 bits
        bytes({9, 5, 'a'}),                           // a text longer than the message
        bytes({11, 0x80, 0xc5, 0xac, 0x02}),          // a date and time without its time
        bytes({11, 2, 0x80, 0xb8, 0x99, 0x29}),       // past midnight
        bytes({14, 0, 0x80, 0x80, 0x08}),             // an offset over a day
        bytes({15, 3, 0}),                            // a list shorter than its count
        bytes({16, 1, 0}),                            // a map's entry without its value
        bytes({32, 2}),                               // a cell outside a row
        bytes({0, 0}),                                // bytes after the value
        QByteArray(200, char(15)) + QByteArray(1, 0), // lists nested past any use
        QByteArray(),
    };
    // The bytes in hex identify the failing case, as the values have no names of their own.
    for (const QByteArray& value : cases)
        EXPECT_THROW(decodeVariant(value), ProtocolError) << value.toHex().toStdString();
}

TEST(TypeEncoding, ParamsKeepOrderDuplicatesAndNulls) {
    // "B" comes twice with values of different types, and the names are out of alphabetical order:
    // a decoder that went through a map would lose one of them and sort the rest.
    const Params params{{QStringLiteral("B"), 1},
                        {QStringLiteral("A"), QVariant()},
                        {QStringLiteral("B"), QVariant::fromValue(qint16(2))}};
    const Params back = decodeParams((encode(params)));
    // The size must match before the loop indexes both lists by position.
    ASSERT_EQ(back.size(), params.size());
    for (qsizetype i = 0; i < params.size(); ++i) {
        EXPECT_EQ(back.at(i).name, params.at(i).name);
        expectSame(params.at(i).value, back.at(i).value, params.at(i).name.toStdString());
    }
}

TEST(TypeEncoding, ResultSetKeepsColumnsAndTypedRows) {
    ResultSet result;
    // One column of each of eight types; only the two text columns have a size other than 0, so a
    // size lost or moved to its neighbour shows.
    result.columns = {{QStringLiteral("ACT_USUA"), ColumnType::FixedChar, 8},
                      {QStringLiteral("NOM"), ColumnType::WideString, 40},
                      {QStringLiteral("COD_EMPR"), ColumnType::SmallInt, 0},
                      {QStringLiteral("CAS_CONT"), ColumnType::Integer, 0},
                      {QStringLiteral("COD_EMPL"), ColumnType::Float, 0},
                      {QStringLiteral("SAL"), ColumnType::Currency, 0},
                      {QStringLiteral("ACT_HORA"), ColumnType::DateTime, 0},
                      {QStringLiteral("BMP_REPO"), ColumnType::Blob, 0}};
    // The first row has a cell of the client type for each column, with Float and Currency both as
    // doubles. The second is null throughout, which any column type must allow.
    result.rows = {
        {QStringLiteral("ANA"), QStringLiteral("Pérez"), QVariant::fromValue(qint16(1)), 42, 1001.0,
         12.5, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), QByteArray("BM\0", 3)},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant()},
    };
    const ResultSet back = decodeResultSet((encode(result)));
    ASSERT_EQ(back.columns.size(), result.columns.size());
    for (qsizetype i = 0; i < result.columns.size(); ++i) {
        EXPECT_EQ(back.columns.at(i).name, result.columns.at(i).name);
        EXPECT_EQ(back.columns.at(i).type, result.columns.at(i).type);
        EXPECT_EQ(back.columns.at(i).size, result.columns.at(i).size);
    }
    expectSameRows(result.rows, back.rows);

    // A result of one column and one row gives a message in which the end of the only cell is easy
    // to find.
    const ResultSet oneColumn{{result.columns.first()}, {{QStringLiteral("ANA")}}};
    QByteArray ragged = encode(oneColumn);
    // The column's name, ACT_USUA, does not contain "ANA", so the search finds the cell, and
    // adding 3 points just past its text. The row then has two cells against one column.
    ragged.insert(ragged.indexOf("ANA") + 3, QByteArray(1, '\0')); // a second cell: null
    EXPECT_THROW(decodeResultSet(ragged), ProtocolError);
    QByteArray truncated = encode(result);
    // A result cut at its end must raise an error, not come back as a shorter result.
    truncated.chop(3);
    EXPECT_THROW(decodeResultSet(truncated), ProtocolError);
}

TEST(TypeEncoding, RowChangesOfEveryKind) {
    // COD_TALL goes from "M" to null while COD_EMPR stays the same, so the test tells a null value
    // from an absent one and an original row from a current one.
    const QVariantMap before{{QStringLiteral("COD_TALL"), QStringLiteral("M")},
                             {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))}};
    const QVariantMap after{{QStringLiteral("COD_TALL"), QVariant()},
                            {QStringLiteral("COD_EMPR"), QVariant::fromValue(qint16(1))}};
    // An insert has no original row and a delete no current one. The empty side must come back as
    // an empty map, not as an invalid value, since expectSame checks validity first.
    for (const RowChange& change :
         {RowChange{ChangeKind::Insert, {}, after}, RowChange{ChangeKind::Update, before, after},
          RowChange{ChangeKind::Delete, before, {}}}) {
        const ApplyArguments back = decodeApplyArguments(
            (encode(ApplyArguments{QStringLiteral("S"), QStringLiteral("P"), change})));
        EXPECT_EQ(back.serverName, QStringLiteral("S"));
        EXPECT_EQ(back.provider, QStringLiteral("P"));
        EXPECT_EQ(back.change.kind, change.kind);
        expectSame(change.original, back.change.original, "original");
        expectSame(change.current, back.change.current, "current");
    }
}

TEST(TypeEncoding, SignOnSessionOpenAndCall) {
    // The password has a letter outside ASCII and a space, and the company is negative, so the
    // trip covers UTF-8 text and a signed number.
    const SignOn credentials =
        decodeSignOn((encode(SignOn{QStringLiteral("ANA"), QStringLiteral("ñ 1"), -3})));
    EXPECT_EQ(credentials.user, QStringLiteral("ANA"));
    EXPECT_EQ(credentials.password, QStringLiteral("ñ 1"));
    EXPECT_EQ(credentials.company, -3);

    const SessionInfo session =
        decodeSessionInfo((encode(SessionInfo{QStringLiteral("ANA"), QStringLiteral("A"), 2})));
    EXPECT_EQ(session.user, QStringLiteral("ANA"));
    EXPECT_EQ(session.userType, QStringLiteral("A"));
    EXPECT_EQ(session.company, 2);

    const OpenArguments open = decodeOpenArguments(
        (encode(OpenArguments{QStringLiteral("S"),
                              QStringLiteral("P"),
                              QStringLiteral("SELECT 1"),
                              {{QStringLiteral("X"), QVariant::fromValue(qint16(4))}}})));
    EXPECT_EQ(open.commandText, QStringLiteral("SELECT 1"));
    ASSERT_EQ(open.params.size(), 1);
    expectSame(QVariant::fromValue(qint16(4)), open.params.first().value);

    // The null QString and the invalid QVariant stand side by side on purpose: the first is a
    // valid variant of string type, and expectSame fails if it comes back as the second.
    const QVariantList args{QVariantList{QStringLiteral("'A'")}, QStringLiteral("u p 1A"),
                            QString(), QVariant()};
    const CallArguments call = decodeCallArguments(
        (encode(CallArguments{QStringLiteral("S"), QStringLiteral("M"), args})));
    EXPECT_EQ(call.method, QStringLiteral("M"));
    expectSame(args, call.args);
    // The result carries the arguments back beside the return value, whose uchar type must not
    // widen to int.
    const CallResult result =
        decodeCallResult((encode(CallResult{QVariant::fromValue(uchar(1)), args})));
    expectSame(QVariant::fromValue(uchar(1)), result.value);
    expectSame(args, result.args);

    QByteArray userOnly = encode(SignOn{QStringLiteral("ANA"), {}, 1});
    // Four bytes hold the length of "ANA" and its three letters, so the message ends right after
    // the user, before the password and the company.
    userOnly.truncate(4);
    EXPECT_THROW(decodeSignOn(userOnly), ProtocolError);
    EXPECT_THROW(decodeSessionInfo({}), ProtocolError);
}

TEST(TypeEncoding, ResultsOpenedInBatchesAndTheirCursors) {
    // Cursor 0 says that the result came whole, and another number names the cursor holding the
    // rest. The same rows are encoded with both.
    const ResultSet first{{{QStringLiteral("N"), ColumnType::Integer, 0}}, {{1}, {2}}};
    const OpenedResult whole = decodeOpenedResult((encode(OpenedResult{first, 0})));
    EXPECT_EQ(whole.cursor, 0u);
    EXPECT_EQ(whole.result.rows.size(), 2);
    EXPECT_EQ(decodeOpenedResult((encode(OpenedResult{first, 7}))).cursor, 7u);
    // A result opened whole decodes as one opened in batches, and the other way round.
    EXPECT_EQ(decodeResultSet((encode(OpenedResult{first, 7}))).rows.size(), 2);

    const OpenArguments batched = decodeOpenArguments(
        (encode(OpenArguments{QStringLiteral("S"), QStringLiteral("P"), {}, {}, 256})));
    EXPECT_EQ(batched.firstRows, 256);
    // Arguments that ask for no batch decode with 0 first rows.
    EXPECT_EQ(decodeOpenArguments((encode(OpenArguments{}))).firstRows, 0);

    const CursorArguments fetch = decodeCursorArguments((encode(CursorArguments{9, 5})));
    EXPECT_EQ(fetch.cursor, 9u);
    EXPECT_EQ(fetch.count, 5);
    // Fetched rows travel without their columns, so the decoder has to be given those of the
    // result that was opened.
    const QList<Column> number{{QStringLiteral("N"), ColumnType::Integer, 0}};
    const FetchedRows rows =
        decodeFetchedRows(encode(FetchedRows{{{3}, {QVariant()}}, true}), number);
    EXPECT_TRUE(rows.more);
    ASSERT_EQ(rows.rows.size(), 2);
    expectSame(QVariant(3), rows.rows[0].value(0));

    // Cursor 0 is refused here because it means that there is nothing to fetch; the last case ends
    // before its count.
    const QByteArray malformed[] = {
        encode(CursorArguments{0, 5}),
        bytes({9, 1}), // a negative count
        bytes({9}),
    };
    for (const QByteArray& value : malformed)
        EXPECT_THROW(decodeCursorArguments(value), ProtocolError) << value.toHex().toStdString();
    const QList<Column> twoColumns{number.first(), number.first()};
    // The row has one cell where two columns are expected, so its end comes too early.
    EXPECT_THROW(decodeFetchedRows(encode(FetchedRows{{{3}}, true}), twoColumns), ProtocolError);
    QByteArray withoutMore = encode(FetchedRows{{}, true});
    // The last byte is the flag that tells whether more rows remain; without it the reader could
    // not know when to stop fetching.
    withoutMore.chop(1);
    EXPECT_THROW(decodeFetchedRows(withoutMore, number), ProtocolError);
    QByteArray negativeCursor = encode(OpenedResult{first, 0});
    // The message ends with its cursor, 0 in one byte. 0x80 announces a further byte, and none
    // follows.
    negativeCursor.back() = char(0x80); // a number cut short
    EXPECT_THROW(decodeOpenedResult(negativeCursor), ProtocolError);
}

// What a RowSink hands over in its engine's form comes out as the values the embedded server
// gives for the same cells; a cell in a form its column's type cannot have is refused.
TEST(RowEncoding, SinkFormsComeOutAsTheClientValuesOfTheirColumns) {
    const QList<Column> columns{{QStringLiteral("S"), ColumnType::SmallInt, 0},
                                {QStringLiteral("I"), ColumnType::Integer, 0},
                                {QStringLiteral("F"), ColumnType::Currency, 0},
                                {QStringLiteral("T"), ColumnType::FixedChar, 4},
                                {QStringLiteral("D"), ColumnType::DateTime, 0},
                                {QStringLiteral("B"), ColumnType::Blob, 0}};
    QByteArray message;
    Writer out(message);
    WrittenRows spill;
    // The room of 1 MiB is far more than these rows need, so nothing goes to the spill. The calls
    // that follow must keep the order of the columns, because the writer is not told which column
    // a cell belongs to.
    RowWriter writer(out, 1 << 20, spill);
    writer.integer(-3);
    writer.integer(70000);
    writer.real(12.5);
    writer.text("ÑA");
    writer.dateTime(2460000, 3'600'000);
    writer.value(QByteArray("\x01", 1));
    writer.endRow();
    for (int i = 0; i < 6; ++i)
        writer.null();
    writer.endRow();
    writer.finish();

    Reader in(message);
    RowCollector collected(columns);
    // Reading checks each cell against its column and hands the row to the collector; the atEnd()
    // check after it shows that nothing written was left unread.
    EXPECT_EQ(readRows(in, columns, collected), 2);
    EXPECT_TRUE(in.atEnd());
    expectSameRows({{QVariant::fromValue(qint16(-3)), 70000, 12.5, QStringLiteral("ÑA"),
                     dateTimeValue(2460000, 3'600'000), QByteArray("\x01", 1)},
                    {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}},
                   collected.take());

    // One integer cell in each column: only the whole-number columns take it, within range.
    for (qsizetype column = 0; column < columns.size(); ++column) {
        for (const qint64 value : {qint64(1), qint64(40000), qint64(1) << 33}) {
            QByteArray cell;
            Writer cellOut(cell);
            RowWriter one(cellOut, 1 << 20, spill);
            one.integer(value);
            one.endRow();
            one.finish();
            Reader cellIn(cell);
            RowCollector sink({columns.at(column)});
            // Of the eighteen pairs three fit: 1 in the SmallInt column, and 1 and 40000 in the
            // Integer one. 40000 is above 32767, 1 << 33 is beyond an int, and the other four
            // columns refuse even 1.
            const bool fits = (column == 0 && value == 1) || (column == 1 && value < 40001);
            if (fits)
                EXPECT_EQ(readRows(cellIn, {columns.at(column)}, sink), 1);
            else
                EXPECT_THROW(readRows(cellIn, {columns.at(column)}, sink), ProtocolError)
                    << columns.at(column).name.toStdString() << " " << value;
        }
    }
}

// Rows past the room wait, written, for the next message, in order; the first row always
// goes in.
TEST(RowEncoding, RowsPastTheRoomWaitForTheNextMessage) {
    const QList<Column> columns{{QStringLiteral("T"), ColumnType::WideString, 0}};
    WrittenRows ahead;
    QList<Row> received;
    // Plays one message of the exchange: writes up to `most` waiting rows and then the fresh ones,
    // reads the bytes back, adds the rows to `received` and returns how many arrived. `ahead`
    // lives outside it and carries the rows left over from one message to the next.
    const auto message = [&](int most, const QList<QByteArray>& fresh) {
        QByteArray bytes;
        Writer out(bytes);
        RowWriter writer(out, 12, ahead); // two short rows
        // Waiting rows go in before the fresh ones; the other way round a later row would overtake
        // an earlier one.
        writer.takeFrom(ahead, most);
        for (const QByteArray& text : fresh) {
            writer.text(text);
            writer.endRow();
        }
        writer.finish();
        Reader in(bytes);
        RowCollector collected(columns);
        const int count = readRows(in, columns, collected);
        received += collected.take();
        return count;
    };
    // "aaaa" and "bbbb" fill the twelve bytes, so "cccc" and the long row are left in `ahead`,
    // each with its own end.
    EXPECT_EQ(message(100, {"aaaa", "bbbb", "cccc", "dddddddddddddddd"}), 2);
    EXPECT_EQ(ahead.ends.size(), 2);
    EXPECT_EQ(message(100, {}), 1);       // "cccc", then the long row does not fit beside it
    EXPECT_EQ(message(100, {"eeee"}), 1); // the long row alone; "eeee" waits behind it
    // With `most` at 0 no waiting row is taken, although the message is empty and its first row
    // would always go in.
    EXPECT_EQ(message(0, {}), 0);
    EXPECT_EQ(message(100, {}), 1);
    EXPECT_TRUE(ahead.isEmpty());
    QList<Row> expected;
    for (const char* text : {"aaaa", "bbbb", "cccc", "dddddddddddddddd", "eeee"})
        expected.append(Row{QString::fromLatin1(text)});
    expectSameRows(expected, received);
}

TEST(MessageEncoding, HelloRequestAndReplies) {
    const ClientHello client =
        decodeClientHello(cbor(encode(ClientHello{1, QStringLiteral("demo")})));
    EXPECT_EQ(client.version, 1);
    EXPECT_EQ(client.alias, QStringLiteral("demo"));
    const ServerHello server = decodeServerHello(cbor(encode(ServerHello{1, 4096})));
    EXPECT_EQ(server.maxFrame, 4096);

    // A request must keep its arguments as the bytes they were: they are decoded later, by the
    // operation they belong to.
    const Request request =
        decodeRequest(encode(Request{9, Operation::Call, std::chrono::milliseconds(1500), "args"}));
    EXPECT_EQ(request.id, 9u);
    EXPECT_EQ(request.operation, Operation::Call);
    EXPECT_EQ(request.deadline.count(), 1500);
    EXPECT_EQ(request.arguments, QByteArray("args"));

    const Reply result = decodeReply(encode(Reply{9, "five", std::nullopt}));
    EXPECT_EQ(result.id, 9u);
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.result, QByteArray("five"));

    // An error is a CBOR map, which a client of any version reads.
    const QByteArray errorBody =
        encode(failed(9, Error(Error::Kind::Conflict, QStringLiteral("cambió"))));
    // Reads the map without decodeReply, which pins the key "kind" and the word "conflict"
    // themselves: a change made to encoder and decoder alike would pass the checks below but not
    // this one.
    EXPECT_EQ(QCborValue::fromCbor(errorBody).toMap().value(QStringLiteral("kind")).toString(),
              QStringLiteral("conflict"));
    const Reply error = decodeReply(errorBody);
    EXPECT_EQ(error.id, 9u);
    ASSERT_TRUE(error.failure);
    EXPECT_EQ(error.failure->kind, Error::Kind::Conflict);
    EXPECT_EQ(error.failure->message, QStringLiteral("cambió"));
}

TEST(MessageEncoding, RefusalInPlaceOfTheHelloIsThrown) {
    try {
        // The refusal has id 0, which no request may use, as it answers none. decodeServerHello
        // throws the error the reply carries, with its kind and text, so a caller need not look
        // for a refusal itself.
        decodeServerHello(encode(failed(0, Error(Error::Kind::NotFound, QStringLiteral("no")))));
        FAIL() << "the refusal was taken for a hello";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), Error::Kind::NotFound);
        EXPECT_EQ(error.message(), QStringLiteral("no"));
    }
}

TEST(MessageEncoding, MalformedMessagesAreProtocolErrors) {
    // Well formed as a request, so it serves below both as the source of a truncated one and as a
    // message that is no hello.
    const QByteArray valid = encode(Request{1, Operation::Open, std::chrono::milliseconds(10), {}});
    // The first two differ from `valid` in one field each, a deadline of 0 and an id of 0, so that
    // field alone is the reason for the refusal.
    const QByteArray requests[] = {
        encode(Request{1, Operation::Open, std::chrono::milliseconds(0), {}}),
        encode(Request{0, Operation::Open, std::chrono::milliseconds(10), {}}),
        valid.left(3),               // without its deadline
        bytes({1, 1, 77, 10}),       // an unknown operation
        cbor(encode(ClientHello{})), // a hello
        bytes({2, 1}),               // a result
        QByteArray(),
    };
    for (const QByteArray& message : requests)
        EXPECT_THROW(decodeRequest(message), ProtocolError) << message.toHex().toStdString();

    const QByteArray map = cbor(encode(ClientHello{}));
    const QByteArray hellos[] = {
        valid,
        map + QByteArray("\x01", 1),        // trailing bytes
        QCborValue(QCborArray{1}).toCbor(), // not a map
        map.left(map.size() - 1),           // cut short
        QByteArray(),
    };
    for (const QByteArray& message : hellos)
        EXPECT_THROW(decodeClientHello(message), ProtocolError) << message.toHex().toStdString();
    // Errors are maps too, so being a map is not enough for a reply: a hello must not be taken for
    // a failure.
    EXPECT_THROW(decodeReply(map), ProtocolError);
    // A result whose id is cut short: 0x80 says that another byte follows.
    EXPECT_THROW(decodeReply(bytes({2, 0x80})), ProtocolError);
}
