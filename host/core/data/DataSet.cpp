/*
 * Keeps a cursor over records fetched from a server, with browsing, inserting and editing as
 * states on top. Records sit in rows_ under a raw index; with a filter, filterIndex_ maps visible
 * positions to raw ones. When there are calculated fields, calcCache_ runs parallel to rows_, and
 * an empty entry means not yet calculated. Field reads go through a RecordView, so the same field
 * objects can show the current record, the edit buffer or another row. Subclasses open, fetch and
 * apply through the Internal calls, and data sources hear of changes through setState and
 * dataEvent.
 */
#include "host/core/data/DataSet.h"

#include "appserver/Names.h"

#include "host/core/data/ReadAhead.h"

#include "host/core/Exceptions.h"
#include "host/core/SysUtils.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/Field.h"
#include "host/core/data/Fields.h"
#include "host/core/data/RecordMatch.h"
#include "host/core/data/RecordWriter.h"
#include "host/core/data/RequestReplay.h"
#include "host/core/data/Values.h"

#include <algorithm>

namespace host {

namespace {

bool isEditing(TDataSetState state) {
    return state == dsEdit || state == dsInsert;
}

EDatabaseError notEditing() {
    return EDatabaseError(
        QStringLiteral("El conjunto de datos no está en modo de edición o inserción"));
}

} // namespace

TFieldType TDataSet::fieldTypeOf(appserver::ColumnType type) {
    switch (type) {
    case appserver::ColumnType::FixedChar:
        return ftString;
    case appserver::ColumnType::WideString:
        return ftWideString;
    case appserver::ColumnType::SmallInt:
        return ftSmallint;
    case appserver::ColumnType::Integer:
        return ftInteger;
    case appserver::ColumnType::Float:
        return ftFloat;
    case appserver::ColumnType::Currency:
        return ftCurrency;
    case appserver::ColumnType::DateTime:
        return ftDateTime;
    case appserver::ColumnType::Blob:
        return ftBlob;
    }
    // Reached for a value outside the cases above, which is then shown as text.
    return ftWideString;
}

namespace {

// "A; B;" gives "A" and "B": blanks around a name and empty parts are dropped.
QStringList fieldNames(const QString& list) {
    QStringList names;
    for (const QString& name : list.split(u';', Qt::SkipEmptyParts)) {
        if (!name.trimmed().isEmpty())
            names.append(name.trimmed());
    }
    return names;
}

} // namespace

// Makes field reads see another record for as long as it lives; with a state, also puts
// the dataset into that state (dsCalcFields while a calculation runs).
class TDataSet::ReadingScope {
public:
    ReadingScope(TDataSet& dataSet, const RecordView& view)
        : dataSet_(dataSet), view_(view), previousView_(dataSet.reading_),
          previousState_(dataSet.state_) {
        // reading_ points at the scope's own copy of the view, so the caller may pass a temporary;
        // it is also why a scope must not be copied.
        dataSet_.reading_ = &view_;
    }
    ReadingScope(TDataSet& dataSet, const RecordView& view, TDataSetState state)
        : ReadingScope(dataSet, view) {
        // Set directly and not through setState(), which would notify the sources and clear
        // modified_ for every calculation. The delegated constructor has already saved the state
        // to restore.
        dataSet_.state_ = state;
    }
    // Scopes nest: a read inside a calculation puts back the calculation's view and state, not the
    // cursor's.
    ~ReadingScope() {
        dataSet_.reading_ = previousView_;
        dataSet_.state_ = previousState_;
    }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    TDataSet& dataSet_;
    RecordView view_;
    const RecordView* previousView_;
    TDataSetState previousState_;
};

TDataSet::TDataSet(QObject* owner)
    : TComponent(owner), readAhead_(std::make_unique<ReadAhead>(*this)) {}

TDataSet::~TDataSet() {
    // Both lists are copied and cleared before anyone is told or deleted, so a source or field
    // that calls back finds nothing left to work on. Fields that bindFields() created are deleted;
    // the others are merely detached.
    const QList<TDataSource*> sources = dataSources_;
    dataSources_.clear();
    for (TDataSource* source : sources)
        source->dataSetDestroyed();
    const QList<TField*> created = createdFields_;
    createdFields_.clear();
    for (TField* field : std::as_const(fields_))
        field->dataSet_ = nullptr;
    fields_.clear();
    qDeleteAll(created);
}

void TDataSet::CheckActive() const {
    if (!Active())
        throw EDatabaseError(
            QStringLiteral("No se puede realizar esta operación en un conjunto de datos cerrado"));
}

// ---- opening and closing

void TDataSet::Open() {
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(this);
    appserver::ResultSet data = InternalOpen();
    try {
        // Binding comes first because takeRows() needs each field's column number to choose
        // storage kinds and convert values, and calcCount_ to size the calculation cache.
        bindFields(data.columns);
        columns_ = std::move(data.columns);
        takeRows(std::move(data.rows));
    } catch (...) {
        // The state has not been changed yet, so the half-made opening is undone here step by step
        // before the error goes on.
        columns_.clear();
        rows_.clear();
        calcCache_.clear();
        unbindFields();
        InternalClose();
        throw;
    }
    // -1 stands for no current record throughout; an empty dataset opens with both bof_ and eof_
    // set.
    current_ = visibleCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = current_ < 0;
    setState(dsBrowse);
    if (current_ >= 0)
        ensureCalculated(rawIndex(current_));
    dataEvent(TDataEvent::DataSetChanged);
    if (AfterOpen)
        AfterOpen(this);
    if (current_ >= 0 && AfterScroll)
        AfterScroll(this);
    readAhead_->fetched();
    if (RequestReplay* replay = RequestReplay::active(); replay && replay->recording())
        replay->openedWhileRecording(this);
}

void TDataSet::Close() {
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(this);
    // An edit still pending after BeforeClose is dropped, not posted.
    endEdit();
    readAhead_->stop();
    InternalClose();
    rows_.clear();
    calcCache_.clear();
    filterIndex_.clear();
    filterActive_ = false;
    current_ = -1;
    bof_ = eof_ = true;
    // The sources hear of the closing while the created fields still exist; unbindFields() deletes
    // those fields afterwards.
    setState(dsInactive);
    columns_.clear();
    unbindFields();
    if (AfterClose)
        AfterClose(this);
}

void TDataSet::Refresh() {
    CheckActive();
    CheckBrowseMode();
    std::optional<appserver::ResultSet> data = InternalRefresh();
    if (data) {
        // This raises when a field has lost its column, before anything has been replaced, so the
        // dataset keeps its old records and bindings in that case.
        const QList<int> numbers = columnsOfFields(data->columns);
        for (qsizetype i = 0; i < fields_.size(); ++i)
            fields_[i]->fieldNo_ = numbers[i];
        columns_ = std::move(data->columns);
        takeRows(std::move(data->rows));
    } else {
        // No new result came back, but the calculated values are still dropped and the filter is
        // run again.
        recordsReplaced();
    }
    const int count = visibleCount();
    // The cursor is kept by position, not by key: at position 7 with 5 records left it lands on 4.
    current_ = count == 0 ? -1 : std::clamp(current_, 0, count - 1);
    bof_ = eof_ = count == 0;
    if (current_ >= 0)
        ensureCalculated(rawIndex(current_));
    dataEvent(TDataEvent::DataSetChanged);
    readAhead_->fetched();
}

// ---- fields

void TDataSet::addField(TField* field) {
    if (Active())
        throw EDatabaseError(
            QStringLiteral("No se puede realizar esta operación en un conjunto de datos abierto"));
    // Unnamed fields are let in without a check, so several may be present at once.
    if (!field->FieldName().isEmpty() && FindField(field->FieldName()))
        throw EDatabaseError(
            QStringLiteral("Nombre de campo duplicado: '%1'").arg(field->FieldName()));
    fields_.append(field);
}

void TDataSet::removeField(TField* field) {
    // Leaving both lists keeps unbindFields() and the destructor from touching the field again.
    fields_.removeAll(field);
    createdFields_.removeAll(field);
}

void TDataSet::fieldLayoutChanged() {
    if (Active())
        dataEvent(TDataEvent::LayoutChanged);
}

TField* TDataSet::FindField(const QString& name) const {
    for (TField* field : fields_) {
        if (appserver::sameName(field->FieldName(), name))
            return field;
    }
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const {
    if (TField* field = FindField(name))
        return field;
    throw EDatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(name));
}

QVariant TDataSet::FieldValues(const QString& name) const {
    return FieldByName(name)->AsVariant();
}

void TDataSet::SetFieldValues(const QString& name, const QVariant& value) {
    FieldByName(name)->SetAsVariant(value);
}

// The column of every data field (-1 for the other kinds).
QList<int> TDataSet::columnsOfFields(const QList<appserver::Column>& columns) const {
    QList<int> numbers;
    numbers.reserve(fields_.size());
    for (const TField* field : fields_) {
        if (field->FieldKind() != fkData) {
            numbers.append(-1);
            continue;
        }
        // Matching is by name, so the server may send the columns in another order than the
        // fields.
        const auto found = std::find_if(columns.begin(), columns.end(), [&](const auto& column) {
            return appserver::sameName(column.name, field->FieldName());
        });
        if (found == columns.end())
            throw EDatabaseError(
                QStringLiteral("Campo '%1' no encontrado").arg(field->FieldName()));
        numbers.append(static_cast<int>(found - columns.begin()));
    }
    return numbers;
}

void TDataSet::bindFields(const QList<appserver::Column>& columns) {
    if (fields_.isEmpty()) {
        // The dataset deletes the fields it creates when it closes; without a parent, creating
        // and deleting them sends no event (a look-up opened for every record creates many).
        for (qsizetype i = 0; i < columns.size(); ++i) {
            TField* field = CreateField(fieldTypeOf(columns[i].type), nullptr);
            field->SetFieldName(columns[i].name);
            // Only the two string types take the column's size; the other types get 0.
            field->SetSize(field->DataType() == ftString || field->DataType() == ftWideString
                               ? columns[i].size
                               : 0);
            field->dataSet_ = this;
            field->fieldNo_ = static_cast<int>(i);
            fields_.append(field);
            createdFields_.append(field);
        }
        return;
    }
    // All columns are looked up before any field is changed, so a missing one raises with the
    // bindings untouched.
    const QList<int> numbers = columnsOfFields(columns);
    calcCount_ = 0;
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        TField* field = fields_[i];
        field->fieldNo_ = numbers[i];
        // Calculated fields get consecutive slots in a calculation result: data, calculated, data,
        // calculated gives -1, 0, -1, 1.
        field->calcNo_ = field->FieldKind() == fkCalculated ? calcCount_++ : -1;
    }
}

void TDataSet::unbindFields() {
    // The loop runs over a copy because removeField() takes entries out of createdFields_.
    const QList<TField*> created = createdFields_;
    for (TField* field : created) {
        field->dataSet_ = nullptr;
        removeField(field);
        delete field;
    }
    for (TField* field : std::as_const(fields_)) {
        field->fieldNo_ = -1;
        field->calcNo_ = -1;
    }
    calcCount_ = 0;
}

// ---- values

QVariant TDataSet::fieldValue(const TField* field) {
    if (!Active())
        return {};
    // A view set by ReadingScope wins over the cursor; this is how a field read inside
    // OnCalcFields sees the record being calculated and not the current one.
    return readField(field, reading_ ? *reading_ : currentView());
}

TDataSet::RecordView TDataSet::currentView() {
    if (isEditing(state_))
        return editView();
    if (current_ < 0)
        return {};
    return rowView(rawIndex(current_));
}

TDataSet::RecordView TDataSet::rowView(int raw) {
    ensureCalculated(raw);
    // The view points into calcCache_, so it must not be kept across anything that adds, removes
    // or replaces records.
    return {raw, nullptr, calcCount_ > 0 ? &calcCache_[raw] : nullptr};
}

QVariant TDataSet::readField(const TField* field, const RecordView& view) {
    switch (field->FieldKind()) {
    case fkData:
        if (field->fieldNo_ < 0)
            return {};
        // A raw index of 0 or more reads the store; otherwise the value comes from the edit
        // buffer, if the view has one.
        if (view.raw >= 0)
            return rows_.value(view.raw, field->fieldNo_);
        if (!view.edit || field->fieldNo_ >= view.edit->size())
            return {};
        return view.edit->at(field->fieldNo_);
    case fkCalculated:
        // Views made for data reads or for starting a calculation carry no result list, and their
        // calculated fields read as null.
        if (!view.calc || field->calcNo_ < 0 || field->calcNo_ >= view.calc->size())
            return {};
        return view.calc->at(field->calcNo_);
    case fkLookup:
        return lookupValue(field, view);
    }
    return {};
}

QVariant TDataSet::lookupValue(const TField* field, const RecordView& view) {
    TDataSet* source = field->LookupDataSet();
    if (!source || !source->Active())
        return {};
    QVariantList keys;
    for (const QString& name : fieldNames(field->KeyFields())) {
        // The key is read from the same view, so a look-up follows the record being drawn, edited
        // or calculated, and a key may itself be a calculated or lookup field.
        const QVariant key = readField(FieldByName(name), view);
        // One null key is enough to give null, without searching the other dataset.
        if (values::isNull(key))
            return {};
        keys.append(key);
    }
    // Lookup() searches without moving the source's cursor; its result is converted to this
    // field's own form, since the two fields may differ in type.
    return field->toCanonical(
        source->Lookup(field->LookupKeyFields(), keys, field->LookupResultField()));
}

QVariant TDataSet::valueAt(int raw, const TField* field) {
    // Data fields bypass rowView(), so filtering or searching on them does not set off
    // calculations for every record tested.
    if (field->FieldKind() == fkData)
        return readField(field, {raw, nullptr, nullptr});
    const RecordView view = rowView(raw);
    ReadingScope scope(*this, view);
    return readField(field, view);
}

void TDataSet::assignField(TField* field, const QVariant& value) {
    if (field->FieldKind() == fkCalculated) {
        // A calculated field can be set only while calculate() runs; the value goes into the list
        // that the current view points to.
        if (state_ != dsCalcFields || !reading_ || !reading_->calc || field->calcNo_ < 0)
            throw notEditing();
        (*reading_->calc)[field->calcNo_] =
            values::isNull(value) ? QVariant() : field->fromValue(value);
        return;
    }
    if (!isEditing(state_))
        throw notEditing();
    if (field->FieldKind() == fkLookup || field->ReadOnly())
        throw EDatabaseError(
            QStringLiteral("No se puede modificar el campo '%1'").arg(field->FieldName()));
    // Nulls are all stored as an invalid QVariant, so that comparing editRow_ with originalRow_
    // does not take two forms of null for a change.
    editRow_[field->fieldNo_] = values::isNull(value) ? QVariant() : field->fromValue(value);
    modified_ = true;
    // The handler runs before the calculation, so other fields that it sets are already in the
    // record when the calculated fields are derived.
    if (field->OnChange)
        field->OnChange(field);
    // The state is checked again because OnChange may have posted or cancelled the edit, leaving
    // no buffer to calculate on.
    if (calcCount_ > 0 && isEditing(state_))
        calculateEdit();
    dataEvent(TDataEvent::RecordChanged, field);
    // Calculated and lookup fields take their values from the record: controls that show them
    // hear of the change as well.
    for (TField* derived : std::as_const(fields_)) {
        if (derived->FieldKind() != fkData)
            dataEvent(TDataEvent::RecordChanged, derived);
    }
}

QVariantMap TDataSet::dataValues(const appserver::Row& row) const {
    QVariantMap result;
    // Columns that no field shows are left out, so they do not take part in the change sent to the
    // server.
    for (const TField* field : fields_) {
        if (field->FieldKind() == fkData && field->fieldNo_ >= 0)
            result.insert(UpperCase(field->FieldName()), row.value(field->fieldNo_));
    }
    return result;
}

// ---- calculated fields

void TDataSet::ensureCalculated(int raw) {
    // An empty list can mark a missing result because a finished one has calcCount_ entries, at
    // least one here.
    if (calcCount_ == 0 || !calcCache_[raw].isEmpty())
        return;
    if (batchingCalculations())
        calculateTogether(rowsToCalculate(raw));
    // The batch stops at the first calculation it cannot record, which may be this very record; it
    // is then calculated alone below.
    if (!calcCache_[raw].isEmpty())
        return;
    QVariantList result;
    calculate({raw, nullptr, nullptr}, result);
    calcCache_[raw] = std::move(result);
}

void TDataSet::CalculateRows(const QList<int>& rows) {
    if (calcCount_ == 0)
        return;
    std::vector<int> pending;
    for (const int row : rows) {
        const int raw = rawOfDisplayRow(row);
        // The record in the edit buffer has no raw index and is skipped, as are repeated rows and
        // those already calculated.
        if (raw >= 0 && calcCache_[raw].isEmpty() &&
            std::find(pending.begin(), pending.end(), raw) == pending.end())
            pending.push_back(raw);
    }
    if (!pending.empty() && batchingCalculations())
        calculateTogether(pending);
    // Rows that the batch filled return at once; the rest are calculated one by one.
    for (const int raw : pending)
        ensureCalculated(raw);
}

// The record being edited or inserted, its reads in one batch.
void TDataSet::calculateEdit() {
    if (batchingCalculations())
        calculateTogether({editRecord});
    else
        calculate(editView(), editCalc_);
}

// Whether calculations now record their reads to send them together: not within another
// calculation being recorded or replayed, which has its own.
bool TDataSet::batchingCalculations() const {
    const RequestReplay* replay = RequestReplay::active();
    // A calculation started inside one that is being recorded cannot be recorded with it. The
    // exception unwinds to the code that is recording, which gives up on that record and
    // calculates it for real later.
    if (replay && replay->recording())
        throw RequestReplay::NotRecordable{};
    // With a replay active but no longer recording, this gives false, so nested calculations run
    // singly on its answers.
    return OnCalcFields && batchCalculations_ && !calcReadsDepend_ && !replay &&
           InternalSendsBatchesTogether();
}

// The record first, then those that the controls show and that have not been calculated.
std::vector<int> TDataSet::rowsToCalculate(int raw) const {
    // The cap bounds both the size of a batch and the cost of the linear search for duplicates
    // below.
    constexpr std::size_t mostRows = 256;
    std::vector<int> rows{raw};
    for (const TDataSource* source : dataSources_) {
        for (const TDataLink* link : source->links_) {
            for (const int shown : link->RowsShown()) {
                const int other = rawOfDisplayRow(shown);
                // For record 5 with rows 3 to 7 shown, no filter and nothing calculated, the
                // result is 5, 3, 4, 6, 7.
                if (rows.size() < mostRows && other >= 0 && calcCache_[other].isEmpty() &&
                    std::find(rows.begin(), rows.end(), other) == rows.end())
                    rows.push_back(other);
            }
        }
    }
    return rows;
}

// Records the reads of each calculation in turn (a stored record's, or editRecord for the
// record being edited), up to the first one that cannot be recorded, sends them as one batch
// and calculates those records again on the answers. Calculations before the first read were
// real ones, and keep their values.
void TDataSet::calculateTogether(const std::vector<int>& rows) {
    // editRecord stands in for a raw index, so the loops below treat the edit buffer like a stored
    // record.
    const auto viewOf = [this](int row) {
        return row == editRecord ? editView() : RecordView{row, nullptr, nullptr};
    };
    const auto keep = [this](int row, QVariantList values) {
        (row == editRecord ? editCalc_ : calcCache_[row]) = std::move(values);
    };
    RequestReplay replay;
    std::vector<int> reading;
    for (const int row : rows) {
        QVariantList values;
        try {
            calculate(viewOf(row), values);
        } catch (...) { // calculated for real below, where it fails as it would have
            break;
        }
        replay.keep();
        // Say rows 4, 9 and 12 are asked for and 4 reads nothing from the server: its values are
        // kept at once. Once 9 has recorded a read, it and 12 are calculated a second time, and
        // their first values are thrown away because they were made without real answers.
        if (replay.recordedReads() == 0)
            keep(row, std::move(values));
        else
            reading.push_back(row);
    }
    if (reading.empty())
        return;
    replay.send();
    for (const int row : reading) {
        QVariantList values;
        // The same handler runs again, this time with the answers of the batch in place of the
        // recorded requests.
        calculate(viewOf(row), values);
        keep(row, std::move(values));
    }
    // If the second pass asked for something else than the first recorded, the requests depend on
    // earlier answers, and batchingCalculations() then turns batching down.
    calcReadsDepend_ = replay.diverged();
}

void TDataSet::calculate(const RecordView& data, QVariantList& result) {
    // Each calculation starts with all its values null, so a field that the handler does not set
    // stays null instead of keeping an old value.
    QVariantList values(calcCount_);
    {
        ReadingScope scope(*this, {data.raw, data.edit, &values}, dsCalcFields);
        if (OnCalcFields)
            OnCalcFields(this);
    }
    // Stored after the scope has restored the view and state. When the handler throws, this is
    // skipped and the previous result stays as it was.
    result = std::move(values);
}

// ---- records and cursor

int TDataSet::visibleCount() const {
    return static_cast<int>(filterActive_ ? filterIndex_.size() : rows_.count());
}

// The kind each column is stored in: its field's, or the column's own when no field shows it.
QList<RecordStore::Kind> TDataSet::storedKinds() const {
    QList<RecordStore::Kind> kinds;
    for (const appserver::Column& column : std::as_const(columns_))
        kinds.append(RecordStore::kindOf(fieldTypeOf(column.type)));
    // A field may have another type than its column. The store must hold the field's kind, since
    // canonicalize() converts the values to that form before they are stored.
    for (const TField* field : fields_) {
        if (field->FieldKind() == fkData && field->fieldNo_ >= 0)
            kinds[field->fieldNo_] = RecordStore::kindOf(field->DataType());
    }
    return kinds;
}

// The data field that shows each column; null for a column that no field shows.
std::vector<const TField*> TDataSet::fieldsOfColumns() const {
    std::vector<const TField*> result(size_t(columns_.size()), nullptr);
    for (const TField* field : fields_) {
        if (field->FieldKind() == fkData && field->fieldNo_ >= 0 &&
            !result[size_t(field->fieldNo_)])
            result[size_t(field->fieldNo_)] = field;
    }
    return result;
}

// Converts the values of a record as the server sent it into the form its fields keep.
void TDataSet::canonicalize(appserver::Row& row, const std::vector<const TField*>& fields) {
    // Rows shorter than the column list are accepted, and values of columns without a field pass
    // unconverted.
    for (qsizetype i = 0; i < row.size() && i < qsizetype(fields.size()); ++i) {
        if (const TField* field = fields[size_t(i)])
            row[i] = field->toCanonical(row.at(i));
    }
}

// Keeps the server's records in the store, each value converted once into its field's form.
void TDataSet::takeRows(QList<appserver::Row> rows) {
    const std::vector<const TField*> fields = fieldsOfColumns();
    rows_.reset(storedKinds());
    rows_.reserve(rows.size());
    for (appserver::Row& row : rows) {
        canonicalize(row, fields);
        rows_.append(row);
        // Each source row is released as soon as it is stored, so a large result is not held twice
        // in full.
        row = appserver::Row();
    }
    recordsReplaced();
}

bool TDataSet::AllRecordsFetched() const {
    // A closed dataset counts as fully fetched, which ends the fetching loops at once.
    return !Active() || !InternalHasMore();
}

int TDataSet::FetchRecords(int count) {
    if (AllRecordsFetched() || count <= 0)
        return 0;
    RecordWriter writer(*this);
    const int fetched = InternalFetch(count, writer);
    if (fetched == 0)
        return 0;
    // Nothing more will be appended by fetching, so spare capacity can be given back.
    if (!InternalHasMore())
        rows_.squeeze();
    // A filter fetches every record when it is set, so these need no filtering.
    if (calcCount_ > 0)
        calcCache_.resize(rows_.count());
    dataEvent(TDataEvent::RecordsFetched);
    readAhead_->fetched();
    return fetched;
}

// Fetches until the visible position exists or every record has come.
void TDataSet::fetchThrough(int position) {
    constexpr int batch = 4096;
    while (visibleCount() <= position &&
           FetchRecords(std::max(batch, position + 1 - visibleCount())) > 0) {
    }
}

void TDataSet::fetchAll() {
    constexpr int batch = 65536;
    while (FetchRecords(batch) > 0) {
    }
}

void TDataSet::recordsReplaced() {
    // Cleared before resizing, so that no old result survives for a record that now has the same
    // index. This must precede the filter, which may itself calculate values and store them here.
    calcCache_.clear();
    if (calcCount_ > 0)
        calcCache_.resize(rows_.count());
    rebuildFilter();
}

void TDataSet::rebuildFilter() {
    // A filter that is switched on but blank counts as no filter, and visible positions are then
    // raw indexes.
    if (!filtered_ || Trim(filter_).isEmpty()) {
        filterActive_ = false;
        filterIndex_.clear();
        return;
    }
    filterActive_ = false; // what is fetched now needs no filtering of its own
    fetchAll();
    FilterCondition condition = FilterCondition::parse(filter_);
    const TField* field = FieldByName(condition.fieldName());
    condition.bind(*field);
    QList<int> index;
    for (int raw = 0; raw < rows_.count(); ++raw) {
        // Records are tested in raw order, so filterIndex_ is ascending; positionOfRaw() relies on
        // that for its binary search. If records 1 and 3 of five pass, the index is 1, 3.
        if (condition.accepts(valueAt(raw, field)))
            index.append(raw);
    }
    filterIndex_ = std::move(index);
    filterActive_ = true;
}

// The visible position of a record, or of the first visible one after it.
int TDataSet::positionOfRaw(int raw) const {
    if (!filterActive_)
        return raw;
    // With filterIndex_ holding 1, 4, 6, raw 4 gives 1 and raw 5 gives 2. Raw 7 gives 3, one past
    // the last visible position, so callers must limit the result.
    return static_cast<int>(std::lower_bound(filterIndex_.begin(), filterIndex_.end(), raw) -
                            filterIndex_.begin());
}

void TDataSet::refilter() {
    // A pending edit is posted or cancelled first, since its positions refer to the old filter.
    CheckBrowseMode();
    rebuildFilter();
    current_ = visibleCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = current_ < 0;
    if (current_ >= 0)
        ensureCalculated(rawIndex(current_));
    dataEvent(TDataEvent::DataSetChanged);
}

void TDataSet::SetFilter(const QString& filter) {
    const QString previous = filter_;
    filter_ = filter;
    if (!Active() || !filtered_)
        return;
    try {
        // The new text is already in filter_ because rebuildFilter() reads it from there; if it
        // raises, the property goes back to the previous text.
        refilter();
    } catch (...) {
        filter_ = previous;
        throw;
    }
}

void TDataSet::SetFiltered(bool filtered) {
    if (filtered == filtered_)
        return;
    filtered_ = filtered;
    if (!Active())
        return;
    try {
        refilter();
    } catch (...) {
        filtered_ = !filtered;
        throw;
    }
}

void TDataSet::scrollTo(int position, bool always) {
    // First() and Last() pass `always`, so sources and AfterScroll hear of them even when the
    // cursor already stands there.
    if (position == current_ && !always)
        return;
    const int distance = position - current_;
    current_ = position;
    if (current_ >= 0)
        ensureCalculated(rawIndex(current_));
    // Disabled controls hold back this event but not AfterScroll, which runs in either case.
    dataEvent(TDataEvent::DataSetScrolled, nullptr, distance);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::First() {
    CheckActive();
    CheckBrowseMode();
    const int count = visibleCount();
    bof_ = true;
    eof_ = count == 0;
    scrollTo(count > 0 ? 0 : -1, true);
}

void TDataSet::Last() {
    CheckActive();
    CheckBrowseMode();
    // The last record is known only once everything has been fetched.
    fetchAll();
    const int count = visibleCount();
    eof_ = true;
    bof_ = count == 0;
    scrollTo(count - 1, true);
}

int TDataSet::MoveBy(int distance) {
    CheckActive();
    CheckBrowseMode();
    // Only a forward move can need records not held yet, and it fetches no more than
    // fetchThrough() asks for.
    if (distance > 0 && current_ >= 0 && !eof_)
        fetchThrough(current_ + distance);
    const int count = visibleCount();
    if (count == 0) {
        bof_ = eof_ = true;
        return 0;
    }
    // Once eof_ or bof_ is set, a further move in that direction is refused with 0, which is what
    // ends a loop over the records.
    if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_))
        return 0;
    const int target = std::clamp(current_ + distance, 0, count - 1);
    const int moved = target - current_;
    // The flags tell an attempt to pass the end, not arrival at it. With 10 records and the cursor
    // at 7, moving by 5 stops at 9, returns 2 and sets eof_; moving by 2 also reaches 9 but leaves
    // eof_ false. Backwards, moving by -5 from 2 returns -2 and sets bof_.
    eof_ = distance > 0 && moved < distance;
    bof_ = distance < 0 && moved > distance;
    scrollTo(target, false);
    return moved;
}

bool TDataSet::IsEmpty() const {
    // A new record being typed into an empty dataset already counts as content.
    return visibleCount() == 0 && state_ != dsInsert;
}

int TDataSet::RecordCount() const {
    if (!Active())
        return 0;
    // Fetching the rest changes which records are held, not which the dataset has.
    const_cast<TDataSet*>(this)->fetchAll();
    return visibleCount();
}

int TDataSet::RecNo() const {
    if (state_ == dsInsert)
        return insertPosition_ + 1;
    // Numbers start at 1, so a dataset without a current record gives 0.
    return current_ + 1;
}

void TDataSet::SetRecNo(int recNo) {
    CheckActive();
    CheckBrowseMode();
    fetchThrough(recNo - 1);
    const int count = visibleCount();
    if (count == 0)
        return;
    bof_ = eof_ = false;
    // Numbers outside the range go to the nearest record: 0 to the first, one past the end to the
    // last.
    scrollTo(std::clamp(recNo - 1, 0, count - 1), false);
}

// ---- editing

void TDataSet::Insert() {
    beginInsert(false);
}

void TDataSet::Append() {
    beginInsert(true);
}

void TDataSet::beginInsert(bool append) {
    CheckActive();
    CheckBrowseMode();
    if (BeforeInsert)
        BeforeInsert(this);
    // The end of the dataset is a valid insert position only when every record has been fetched;
    // otherwise later ones would arrive behind the new record.
    if (append || current_ < 0)
        fetchAll();
    // Insert puts the new record before the current one; current_ itself stays, so Cancel returns
    // to the same record.
    insertPosition_ = append || current_ < 0 ? visibleCount() : current_;
    // The buffers are ready before the state changes, because sources told of the change may read
    // the new record at once.
    editRow_ = appserver::Row(columns_.size());
    originalRow_.clear();
    editCalc_ = QVariantList(calcCount_);
    setState(dsInsert);
    try {
        if (OnNewRecord)
            OnNewRecord(this);
    } catch (...) {
        // A failing OnNewRecord leaves the dataset browsing, with no half-made record.
        endEdit();
        setState(dsBrowse);
        throw;
    }
    // Defaults set by OnNewRecord are not the user's changes: CheckBrowseMode() cancels a new
    // record that is otherwise untouched instead of posting it.
    modified_ = false;
    dataEvent(TDataEvent::DataSetChanged);
    if (AfterInsert)
        AfterInsert(this);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Edit() {
    CheckActive();
    if (isEditing(state_))
        return;
    // There is nothing to edit in an empty dataset, so a new record is started instead.
    if (visibleCount() == 0) {
        Insert();
        return;
    }
    if (BeforeEdit)
        BeforeEdit(this);
    const int raw = rawIndex(current_);
    // Must come before the copy into editCalc_, which would otherwise take an empty list and show
    // the calculated fields as null.
    ensureCalculated(raw);
    // Kept unchanged during the edit: Post compares against it and sends it to the server as the
    // original values.
    originalRow_ = rows_.record(raw);
    editRow_ = originalRow_;
    editCalc_ = calcCount_ > 0 ? calcCache_[raw] : QVariantList();
    setState(dsEdit);
    dataEvent(TDataEvent::RecordChanged);
    if (AfterEdit)
        AfterEdit(this);
    // What the dataset's own handlers stamp on the record (who and how) is no change of the
    // user's, as on a new record: an edit left untouched ends without asking.
    modified_ = false;
}

void TDataSet::UpdateRecord() {
    if (!isEditing(state_))
        throw notEditing();
    // Sent straight to the sources and not through the dataset's dataEvent(), so values typed into
    // controls are collected even while controls are disabled.
    for (TDataSource* source : std::as_const(dataSources_))
        source->dataEvent(TDataEvent::UpdateData, nullptr, 0);
}

void TDataSet::Post() {
    CheckActive();
    UpdateRecord();
    // The handler sees the values collected from the controls, and runs before the check for
    // required fields, so it can still fill them.
    if (BeforePost)
        BeforePost(this);
    for (const TField* field : std::as_const(fields_)) {
        if (field->FieldKind() == fkData && field->Required() &&
            values::isNull(editRow_.value(field->fieldNo_)))
            throw EDatabaseError(
                QStringLiteral("El campo '%1' debe tener un valor").arg(field->DisplayLabel()));
    }
    const bool inserting = state_ == dsInsert;
    appserver::Row stored = editRow_;
    std::unique_ptr<RequestReplay> storedNames;
    // An edit that changed nothing is not sent, but the steps below still end it and raise the
    // usual events.
    if (inserting || editRow_ != originalRow_) {
        appserver::RowChange change;
        change.kind = inserting ? appserver::ChangeKind::Insert : appserver::ChangeKind::Update;
        if (!inserting)
            change.original = dataValues(originalRow_);
        change.current = dataValues(editRow_);
        storedNames = recordStoredNames();
        // The server comes first: if it refuses, the exception leaves the stored records, edit
        // buffer and state untouched, and the user can correct the record and post again.
        const QVariantMap result = applyPost(change, storedNames);
        for (qsizetype i = 0; i < columns_.size(); ++i) {
            const auto found = result.constFind(columns_[i].name);
            // Values returned by the server replace the ones sent, so keys and stamps it assigned
            // show up without a refresh.
            if (found != result.constEnd())
                stored[i] = *found;
        }
        canonicalize(stored, fieldsOfColumns());
    }
    int raw = -1;
    if (inserting) {
        // The visible position becomes a raw one: with filterIndex_ holding 1 and 4, position 1
        // inserts before raw 4 and position 2 goes behind all records.
        raw = insertPosition_ < visibleCount() ? rawIndex(insertPosition_) : rows_.count();
        rows_.insert(raw, stored);
        if (calcCount_ > 0)
            calcCache_.insert(raw, QVariantList());
        if (filterActive_) {
            rebuildFilter();
            // The new record may fail the filter; the cursor then goes to the next visible record,
            // or to the last one, or to -1 when none is visible.
            current_ = std::min(positionOfRaw(raw), visibleCount() - 1);
        } else {
            current_ = raw;
        }
    } else {
        // The filter is not run again for an update, so the record keeps its visible position.
        raw = rawIndex(current_);
        rows_.assign(raw, stored);
        // Emptied so that the calculated fields are derived again from the values as stored.
        if (calcCount_ > 0)
            calcCache_[raw].clear();
    }
    // The stored record's names, on the answers that came with the change wherever it asks
    // what was read for the values sent; the server's own values (a stamp, a key) may make it
    // ask otherwise, and those reads go to the server after the change, as they would have.
    if (storedNames) {
        calculate({raw, nullptr, nullptr}, calcCache_[raw]);
        // The replay ends before the sources and AfterPost run, so what they ask is not matched
        // against the recorded reads.
        storedNames.reset();
    }
    endEdit();
    bof_ = eof_ = false;
    setState(dsBrowse);
    dataEvent(TDataEvent::DataSetChanged);
    if (AfterPost)
        AfterPost(this);
}

// The reads of the record's names with the values about to be posted, recorded to travel with
// the change; null when there are none or they cannot be recorded.
std::unique_ptr<RequestReplay> TDataSet::recordStoredNames() {
    if (calcCount_ == 0 || !batchingCalculations())
        return nullptr;
    auto replay = std::make_unique<RequestReplay>();
    QVariantList values;
    try {
        // Run to record the requests; the values themselves are discarded, as the stored record
        // may differ from what is sent.
        calculate(editView(), values);
    } catch (...) { // calculated for real once stored, where it fails as it would have
        replay->send();
        return nullptr;
    }
    replay->keep();
    if (replay->recordedReads() == 0) {
        replay->send();
        return nullptr;
    }
    // Post keeps the returned replay until it has calculated the stored record on these answers.
    replay->sendWithNextChange();
    return replay;
}

// A refused change drops the names recorded for it before the handlers hear of the error, so
// that what they send goes to the server as before.
QVariantMap TDataSet::applyPost(const appserver::RowChange& change,
                                std::unique_ptr<RequestReplay>& storedNames) {
    try {
        return InternalApply(change);
    } catch (EDatabaseError& error) {
        storedNames.reset();
        if (!OnPostError)
            throw;
        // The handler cannot make the post succeed: daAbort replaces the error with Abort(), and
        // any other action rethrows the error.
        TDataAction action = daFail;
        OnPostError(this, error, action);
        if (action == daAbort)
            Abort();
        throw;
    }
}

QVariantMap TDataSet::OriginalValues() const {
    return state_ == dsEdit ? dataValues(originalRow_) : QVariantMap();
}

QVariantMap TDataSet::EditValues() const {
    return isEditing(state_) ? dataValues(editRow_) : QVariantMap();
}

void TDataSet::RebaseEdit(const QVariantMap& stored) {
    if (state_ != dsEdit)
        throw notEditing();
    const int raw = rawIndex(current_);
    // No stored values means that the record is gone. The row is removed and the user's values
    // stay in the buffer as a new record, so that Post will send an insert.
    if (stored.isEmpty()) {
        rows_.remove(raw);
        if (calcCount_ > 0)
            calcCache_.removeAt(raw);
        if (filterActive_)
            rebuildFilter();
        // The new record takes the place of the removed one, or the end if the filter now shows
        // fewer records.
        insertPosition_ = std::min(current_, visibleCount());
        current_ = std::min(current_, visibleCount() - 1);
        originalRow_.clear();
        setState(dsInsert);
    } else {
        appserver::Row now = originalRow_;
        for (qsizetype i = 0; i < columns_.size(); ++i) {
            const auto found = stored.constFind(columns_[i].name);
            if (found != stored.constEnd())
                now[i] = *found;
        }
        canonicalize(now, fieldsOfColumns());
        // Fields the user has not touched take the stored value; changed ones keep the user's.
        // With original A=1, B=2, edited A=5 and stored A=3, B=9, the buffer becomes A=5, B=9.
        for (qsizetype i = 0; i < columns_.size(); ++i)
            if (editRow_[i] == originalRow_[i])
                editRow_[i] = now[i];
        rows_.assign(raw, now);
        if (calcCount_ > 0)
            calcCache_[raw].clear();
        // Replaced last, because the merge above needs the old original to tell which fields the
        // user changed. Post now sends the newly stored values as the original.
        originalRow_ = std::move(now);
    }
    // Set after setState(), which clears it on a change of state; without it CheckBrowseMode()
    // would cancel the edit and lose the user's values.
    modified_ = true;
    dataEvent(TDataEvent::DataSetChanged);
}

void TDataSet::Cancel() {
    if (!isEditing(state_))
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    endEdit();
    setState(dsBrowse);
    dataEvent(TDataEvent::DataSetChanged);
    if (AfterCancel)
        AfterCancel(this);
}

void TDataSet::Delete() {
    CheckActive();
    // A record that was never posted exists only in the buffer, so nothing is sent to the server.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (visibleCount() == 0)
        throw EDatabaseError(
            QStringLiteral("No se puede realizar esta operación en un conjunto de datos vacío"));
    if (BeforeDelete)
        BeforeDelete(this);
    const int raw = rawIndex(current_);
    appserver::RowChange change;
    change.kind = appserver::ChangeKind::Delete;
    change.original = dataValues(state_ == dsEdit ? originalRow_ : rows_.record(raw));
    // Applied on the server before anything is removed here, so a refusal leaves the records and
    // the cursor as they were.
    InternalApply(change);
    rows_.remove(raw);
    if (calcCount_ > 0)
        calcCache_.removeAt(raw);
    if (filterActive_) {
        // The index is adjusted without running the filter again. With 1, 4, 6 and the cursor on
        // raw 4, removal gives 1, 6, and the shift gives 1, 5, since later records moved down by
        // one.
        filterIndex_.removeAt(current_);
        for (int& index : filterIndex_) {
            if (index > raw)
                --index;
        }
    }
    endEdit();
    const int count = visibleCount();
    // The cursor keeps its position and so shows the following record; after deleting the last one
    // it steps back, and with none left it becomes -1.
    current_ = std::min(current_, count - 1);
    bof_ = eof_ = count == 0;
    setState(dsBrowse);
    if (current_ >= 0)
        ensureCalculated(rawIndex(current_));
    dataEvent(TDataEvent::DataSetChanged);
    if (AfterDelete)
        AfterDelete(this);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::endEdit() {
    // Clears the buffers only; callers set the state themselves, and must have used
    // insertPosition_ by then.
    editRow_.clear();
    originalRow_.clear();
    editCalc_.clear();
    insertPosition_ = -1;
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (!isEditing(state_))
        return;
    // Values still held in controls are collected first, because assigning them is what sets
    // modified_; otherwise they would be cancelled unseen. If Post then raises, the caller's move,
    // search or filter change does not take place.
    UpdateRecord();
    if (modified_)
        Post();
    else
        Cancel();
}

// ---- searching

int TDataSet::findRecord(const QString& keyFields, const QVariantList& keyValues,
                         LocateOptions options) {
    const QStringList names = fieldNames(keyFields);
    if (names.size() != keyValues.size())
        throw EDatabaseError(
            QStringLiteral("El número de valores no corresponde a los campos '%1'").arg(keyFields));
    QList<const TField*> fields;
    QList<KeyMatcher> matchers;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const TField* field = FieldByName(names[i]);
        fields.append(field);
        matchers.append(KeyMatcher(*field, keyValues[i], options));
    }
    // The records held first; only when none matches, the rest.
    for (int from = 0;;) {
        const int found = findFrom(fields, matchers, from);
        if (found >= 0 || AllRecordsFetched())
            return found;
        // The second round starts behind the records already tested. After fetchAll() the search
        // ends whether or not it finds a match.
        from = visibleCount();
        fetchAll();
    }
}

// The first visible position from `from` on whose fields match.
int TDataSet::findFrom(const QList<const TField*>& fields, const QList<KeyMatcher>& matchers,
                       int from) {
    const int count = visibleCount();
    // One data field: a scan over its stored values.
    if (fields.size() == 1 && fields[0]->FieldKind() == fkData && fields[0]->fieldNo_ >= 0) {
        // Without a filter, positions and raw indexes are the same, so the store's answer can be
        // returned as it is.
        if (!filterActive_)
            return rows_.find(fields[0]->fieldNo_, matchers[0], from, count);
        const int found = rows_.find(fields[0]->fieldNo_, matchers[0],
                                     {filterIndex_.constData() + from, size_t(count - from)});
        // The store answers relative to the part of the index it was given: from 10 and found 3
        // mean position 13.
        return found < 0 ? found : from + found;
    }
    QList<std::function<bool(int)>> tests;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const TField* field = fields[i];
        const KeyMatcher& matcher = matchers[i];
        // Data fields are tested directly in the store; calculated and lookup fields go through
        // valueAt(), which may have to calculate the record first. The matcher is held by
        // reference and lives in the caller's list.
        if (field->FieldKind() == fkData && field->fieldNo_ >= 0)
            tests.append(rows_.tester(field->fieldNo_, matcher));
        else
            tests.append(
                [this, field, &matcher](int raw) { return matcher.matches(valueAt(raw, field)); });
    }
    for (int position = from; position < count; ++position) {
        const int raw = rawIndex(position);
        // All fields must match. With an empty field list there is no test to fail, so the first
        // position from `from` is returned.
        if (std::all_of(tests.begin(), tests.end(), [raw](const auto& test) { return test(raw); }))
            return position;
    }
    return -1;
}

bool TDataSet::Locate(const QString& keyFields, const QVariantList& keyValues,
                      LocateOptions options) {
    CheckActive();
    CheckBrowseMode();
    const int position = findRecord(keyFields, keyValues, options);
    // Without a match the cursor and both end flags stay as they are, although a pending edit has
    // already been posted or cancelled.
    if (position < 0)
        return false;
    bof_ = eof_ = false;
    scrollTo(position, false);
    return true;
}

bool TDataSet::Locate(const QString& keyField, const QVariant& keyValue, LocateOptions options) {
    return Locate(keyField, QVariantList{keyValue}, options);
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariantList& keyValues,
                          const QString& resultField) {
    if (!Active())
        return {};
    // Resolved before the search, so an unknown result field raises even if no record would match.
    const TField* result = FieldByName(resultField);
    const int position = findRecord(keyFields, keyValues, {});
    // The value is read by raw index without scrolling, so a look-up leaves the cursor, state and
    // events of this dataset alone.
    return position < 0 ? QVariant() : valueAt(rawIndex(position), result);
}

// ---- bound controls

void TDataSet::DisableControls() {
    ++disableCount_;
}

void TDataSet::EnableControls() {
    // Calls nest, and only the one matching the first DisableControls() goes on; a call too many
    // is ignored. However many events were held back, the sources get a single DataSetChanged.
    if (disableCount_ == 0 || --disableCount_ > 0 || !changedWhileDisabled_)
        return;
    changedWhileDisabled_ = false;
    dataEvent(TDataEvent::DataSetChanged);
}

void TDataSet::setState(TDataSetState state) {
    if (state == state_)
        return;
    const TDataSetState previous = state_;
    state_ = state;
    // Every change of state clears the flag, so code that wants it set must do so after this call.
    modified_ = false;
    const QList<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) {
        // The loop runs over a copy and checks each source again, because a source told earlier
        // may have detached another. State changes are passed on even while controls are disabled.
        if (dataSources_.contains(source))
            source->stateChanged(previous, state);
    }
}

void TDataSet::dataEvent(TDataEvent event, TField* field, int distance) {
    if (disableCount_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    const QList<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) {
        // Checked for each source, since handling the event may detach sources later in the copied
        // list.
        if (dataSources_.contains(source))
            source->dataEvent(event, field, distance);
    }
}

// ---- display rows

int TDataSet::DisplayRowCount() const {
    if (!Active())
        return 0;
    // The record being inserted takes a row of its own, although it is not in the store yet.
    return visibleCount() + (state_ == dsInsert ? 1 : 0);
}

int TDataSet::DisplayRow() const {
    return state_ == dsInsert ? insertPosition_ : current_;
}

int TDataSet::rawOfDisplayRow(int row) const {
    if (row < 0 || row >= DisplayRowCount())
        return -1;
    if (state_ == dsInsert) {
        if (row == insertPosition_)
            return -1;
        // Rows below the one being inserted are shifted down by one. With insertPosition_ 2, row 1
        // is position 1, row 2 gives -1 and row 3 is position 2.
        if (row > insertPosition_)
            --row;
    } else if (state_ == dsEdit && row == current_) {
        // The stored values of the record being edited are out of date, so -1 sends the reader to
        // the edit buffer.
        return -1;
    }
    return rawIndex(row);
}

QVariant TDataSet::DisplayValue(int row, const TField* field) {
    if (!field || field->DataSet() != this || row < 0 || row >= DisplayRowCount())
        return {};
    const int raw = rawOfDisplayRow(row);
    // The row is within range here, so -1 can only mean the record in the edit buffer.
    if (raw < 0)
        return readField(field, editView());
    const RecordView view = rowView(raw);
    // Other field reads made while this value is worked out see the displayed row, and the cursor
    // does not move.
    ReadingScope scope(*this, view);
    return readField(field, view);
}

QString TDataSet::DisplayText(int row, const TField* field) {
    return field ? field->ShownText(DisplayValue(row, field)) : QString();
}

} // namespace host
