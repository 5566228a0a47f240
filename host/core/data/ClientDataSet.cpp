/*
 * A dataset whose records come from the application server, or that lives in memory alone. Setting
 * the command text parses its parameters; opening sends both and receives a first batch, and
 * InternalFetch draws the remainder from rest_ as it is asked for. Refreshing repeats the request
 * that was opened, and edits go back through InternalApply. Server errors leave here as
 * EDatabaseError or its conflict subclass. The flag inMemory_, set by CreateDataSet and cleared on
 * closing, keeps opening, refreshing and applying away from the server.
 */
#include "host/core/data/ClientDataSet.h"

#include "host/core/Exceptions.h"
#include "host/core/SysUtils.h"
#include "host/core/data/Field.h"
#include "host/core/data/RequestReplay.h"

namespace host {

namespace {

// Records an opening delivers at once; a grid's first screen needs fewer.
constexpr int kFirstRecords = 64;

// The types that break out of the switch, and any value without a case, travel as WideString.
appserver::ColumnType columnTypeOf(TFieldType type) {
    switch (type) {
    case ftString:
        return appserver::ColumnType::FixedChar;
    case ftSmallint:
        return appserver::ColumnType::SmallInt;
    case ftInteger:
        return appserver::ColumnType::Integer;
    case ftFloat:
        return appserver::ColumnType::Float;
    case ftCurrency:
        return appserver::ColumnType::Currency;
    case ftDateTime:
        return appserver::ColumnType::DateTime;
    case ftBlob:
    case ftGraphic:
        return appserver::ColumnType::Blob;
    case ftWideString:
    case ftUnknown:
        break;
    }
    return appserver::ColumnType::WideString;
}

// The lines of a text as a string list reads them: CR LF, LF or CR end a line, and a break
// at the very end opens no further line.
// The lines of a text broken at CR LF, LF or CR; a final line break ends the last line.
QStringList linesOf(const QString& text) {
    // "a", CR LF, "b", LF gives "a" and "b": the LF after the CR is skipped, and after the last
    // break start equals the size, so nothing is added. Two LF in a row give an empty line between
    // them.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

} // namespace

SClientDataSet::SClientDataSet(QObject* owner) : TDataSet(owner) {}

// Parameters are parsed at once, but the split into lines waits until SQL() is called; clearing
// linesKnown_ is what makes the old lines stale.
void SClientDataSet::SetCommandText(const QString& text) {
    commandText_ = text;
    linesKnown_ = false;
    params_.ParseSQL(commandText_);
}

const QStringList& SClientDataSet::SQL() const {
    if (!linesKnown_) {
        sql_ = linesOf(commandText_);
        linesKnown_ = true;
    }
    return sql_;
}

// Every line gets a CR LF, the last one too, which linesOf would drop again. The lines are kept as
// given, so one that holds a break of its own stays a single item until the text is set anew.
void SClientDataSet::SetSQL(const QStringList& lines) {
    sql_ = lines;
    linesKnown_ = true;
    commandText_.clear();
    for (const QString& line : lines)
        commandText_ += line + QStringLiteral("\r\n");
    params_.ParseSQL(commandText_);
}

// Works on a copy and rebuilds the whole text, so the parameters are parsed again for each line
// added.
void SClientDataSet::SQLAdd(const QString& line) {
    SetSQL(QStringList(SQL()) << line);
}

void SClientDataSet::CreateDataSet() {
    if (Active())
        return;
    // Set before Open because InternalOpen reads it to choose between memory and server. A failure
    // takes it back, or a later Open would quietly give an empty dataset.
    inMemory_ = true;
    try {
        Open();
    } catch (...) {
        inMemory_ = false;
        throw;
    }
}

SDCOMConnection& SClientDataSet::connection() const {
    if (!remoteServer_ || providerName_.isEmpty())
        throw EDatabaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"));
    return *remoteServer_;
}

// Asks for the result without a batch size, unlike InternalOpen, and leaves rest_ alone.
appserver::ResultSet SClientDataSet::fetch(const QString& commandText,
                                           const appserver::Params& params) const {
    SDCOMConnection& server = connection();
    try {
        return server.Server().open(server.ServerName(), providerName_, commandText, params);
    } catch (const appserver::Error& error) {
        throw EDatabaseError(error.message());
    }
}

// No records, in the columns of the persistent data fields.
appserver::ResultSet SClientDataSet::emptyResult() const {
    appserver::ResultSet empty;
    for (const TField* field : Fields()) {
        // Calculated and other non-data fields have no column in a result. Without persistent
        // fields the result has no columns at all.
        if (field->FieldKind() == fkData)
            empty.columns.append(
                {UpperCase(field->FieldName()), columnTypeOf(field->DataType()), field->Size()});
    }
    return empty;
}

appserver::OpenRequest SClientDataSet::OpeningRequest() const {
    return {connection().ServerName(), providerName_, commandText_, params_.ToServerParams(),
            kFirstRecords};
}

appserver::ResultSet SClientDataSet::InternalOpen() {
    if (inMemory_)
        return emptyResult();
    const appserver::OpenRequest request = OpeningRequest();
    // Kept as sent, so a refresh repeats this reading even if the command text or the parameters
    // have been changed since.
    openedCommandText_ = request.commandText;
    openedParams_ = request.params;
    try {
        appserver::BatchedResult result = connection().Server().openBatched(
            request.serverName, request.provider, request.commandText, request.params,
            request.firstRows);
        // Whatever lies beyond the first 64 records stays here for InternalFetch.
        rest_ = std::move(result.rest);
        // A recorded read is answered with nothing: the fields stay those the handler reads.
        if (const RequestReplay* replay = RequestReplay::active(); replay && replay->recording())
            return emptyResult();
        return std::move(result.first);
    } catch (const appserver::Error& error) {
        throw EDatabaseError(error.message());
    }
}

std::optional<appserver::ResultSet> SClientDataSet::InternalRefresh() {
    if (inMemory_)
        return std::nullopt;
    // The refreshed result replaces all the records, so what is left of the old opening must go,
    // or InternalFetch would add its records after the new ones.
    rest_.reset();
    return fetch(openedCommandText_, openedParams_);
}

// A failed fetch ends the opening with the records that came.
int SClientDataSet::InternalFetch(int count, appserver::RowSink& sink) {
    if (!rest_)
        return 0;
    try {
        const int fetched = rest_->nextInto(count, sink);
        // Fewer than asked means the end: with 30 left and 100 asked, 30 are returned, rest_ is
        // released and the next call gives 0.
        if (fetched < count)
            rest_.reset();
        return fetched;
    } catch (const appserver::Error& error) {
        // Dropped before the error is raised, so the next call returns 0 and does not ask the
        // failed reading again.
        rest_.reset();
        throw EDatabaseError(error.message());
    }
}

// Returns the row's values after the change: in memory those of the change itself, otherwise the
// server's answer.
QVariantMap SClientDataSet::InternalApply(const appserver::RowChange& change) {
    if (inMemory_)
        return change.current;
    SDCOMConnection& server = connection();
    try {
        return server.Server().apply(server.ServerName(), providerName_, change);
    } catch (const appserver::Error& error) {
        // A conflict gets its own type so that callers can tell it apart; it derives from
        // EDatabaseError, so handlers for that still catch it.
        if (error.kind() == appserver::Error::Kind::Conflict)
            throw EConflictError(error.message());
        throw EDatabaseError(error.message());
    }
}

void SClientDataSet::InternalClose() {
    // The next Open goes to the server again; an empty dataset in memory needs a new
    // CreateDataSet.
    inMemory_ = false;
    rest_.reset();
}

} // namespace host
