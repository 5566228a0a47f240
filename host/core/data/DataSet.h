// A dataset: records of fields under a cursor, with the browse/edit/insert state machine and
// its events. Subclasses fetch the records and apply the changes.
#pragma once

#include "appserver/AppServer.h"
#include "host/core/Component.h"
#include "host/core/data/DataTypes.h"
#include "host/core/data/RecordStore.h"
#include "host/core/quendal_core_export.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace host {

class EDatabaseError;
class KeyMatcher;
class ReadAhead;
class RequestReplay;
class TDataSource;
class TField;

class QUENDAL_CORE_EXPORT TDataSet : public TComponent {
    Q_OBJECT
public:
    using Event = std::function<void(TDataSet*)>;

    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    // ---- opening and state
    // Fires BeforeOpen, fetches the records (persistent fields are bound to their columns,
    // otherwise one field per column is created), fires AfterOpen and, with a record,
    // AfterScroll. An error leaves the dataset closed.
    void Open();
    // Discards an edit in progress and frees the fields that Open created.
    void Close();
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    // Fetches the records again; the cursor keeps its position as far as there are records.
    void Refresh();
    TDataSetState State() const { return state_; }
    // A data field has been assigned since the edit or insert began.
    bool Modified() const { return modified_; }

    // ---- cursor
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to `distance` records and returns how many it moved.
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const;
    // Every record, those the opening has not delivered yet included.
    int RecordCount() const;
    // 1-based position of the current record (of the one being inserted); 0 when empty.
    int RecNo() const;
    void SetRecNo(int recNo);

    // ---- fields
    const QList<TField*>& Fields() const { return fields_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* FindField(const QString& name) const;
    // EDatabaseError "Campo 'X' no encontrado" when there is no such field.
    TField* FieldByName(const QString& name) const;
    QVariant FieldValues(const QString& name) const;
    void SetFieldValues(const QString& name, const QVariant& value);

    // ---- editing
    // Starts a new record before the current one (Append: after the last), fires
    // BeforeInsert, OnNewRecord, AfterInsert and AfterScroll.
    void Insert();
    void Append();
    // Starts editing the current record (an empty dataset inserts instead).
    void Edit();
    // Fires BeforePost, applies the record and returns to browse state, fires AfterPost. An
    // error in BeforePost or in the apply leaves the record in its state with its values.
    void Post();
    void Cancel();
    // Applies the removal of the current record (cancels an insert).
    void Delete();
    // The data values of the record being edited as it was read (empty while inserting) and as
    // it stands now, by column name in upper case.
    QVariantMap OriginalValues() const;
    QVariantMap EditValues() const;
    // Bases the edit on the record as stored now (`stored`, by column name): it becomes the
    // record as read, with the values the user changed put on top, still in edit. Without
    // `stored` (the record is gone) the user's values become a record to insert in its place.
    void RebaseEdit(const QVariantMap& stored);
    // Posts a modified record in edit or insert state, cancels an unmodified one.
    void CheckBrowseMode();
    // Asks the bound controls to write their pending text into the fields.
    void UpdateRecord();

    // ---- searching
    // Moves to the first record whose key fields (';'-separated) match the values. Text
    // matches as text (loCaseInsensitive, loPartialKey: starts with); numbers numerically,
    // a text key being converted (EConvertError when it is no number).
    bool Locate(const QString& keyFields, const QVariantList& keyValues,
                LocateOptions options = {});
    bool Locate(const QString& keyField, const QVariant& keyValue, LocateOptions options = {});
    // The value of `resultField` in the first record whose keys equal the values, without
    // moving the cursor; null when there is none or the dataset is closed.
    QVariant Lookup(const QString& keyFields, const QVariantList& keyValues,
                    const QString& resultField);

    // ---- filter: "FIELD op value", applied while Filtered is on
    QString Filter() const { return filter_; }
    void SetFilter(const QString& filter);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);

    // ---- bound controls
    // While disabled, bound controls hear nothing but state changes; enabling again tells
    // them once that the data changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // ---- records still to come: an opening holds its first records at once and fetches the
    // others when something needs them (a move past the last one held, RecordCount, Last,
    // Append, a search that finds nothing among those held, a filter).
    bool AllRecordsFetched() const;
    // Fetches up to `count` further records and returns how many came.
    int FetchRecords(int count);

    // ---- display rows: the records held plus the one being inserted, for painting row N
    // without moving the cursor. Calculated fields of a row are computed once, when first read.
    int DisplayRowCount() const;
    // The current row, the one being inserted in insert state; -1 when there is none.
    int DisplayRow() const;
    QVariant DisplayValue(int row, const TField* field);
    QString DisplayText(int row, const TField* field);
    // On (the default), when the server behind sends batches together, the record read and the
    // rows its controls show are calculated together: OnCalcFields runs first with nothing
    // sent, to learn the reads each calculation makes, and they travel to the server as one
    // batch. Off, each read is sent as the handler makes it,
    // as a handler needs whose reads follow from what earlier reads answered.
    bool BatchCalculations() const { return batchCalculations_; }
    // Works out the calculated fields of the display rows not calculated yet, together.
    void CalculateRows(const QList<int>& rows);
    void SetBatchCalculations(bool together) { batchCalculations_ = together; }

    // ---- events
    Event BeforeOpen;
    Event AfterOpen;
    Event BeforeClose;
    Event AfterClose;
    Event OnNewRecord;
    Event BeforeEdit;
    Event AfterEdit;
    Event BeforeInsert;
    Event AfterInsert;
    Event BeforePost;
    Event AfterPost;
    Event BeforeCancel;
    Event AfterCancel;
    Event BeforeDelete;
    Event AfterDelete;
    Event AfterScroll;
    // Assigns the calculated fields of the record being calculated; every calculated field
    // is empty when it starts.
    Event OnCalcFields;
    // Runs when the server refuses a post; the record keeps its state and values. Setting the
    // action to daAbort ends the post silently, daFail reports the error.
    std::function<void(TDataSet*, EDatabaseError& error, TDataAction& action)> OnPostError;

protected:
    // The columns and records of a fresh opening.
    virtual appserver::ResultSet InternalOpen() = 0;
    // The columns and records of a refresh; none to keep the records as they are.
    virtual std::optional<appserver::ResultSet> InternalRefresh() { return InternalOpen(); }
    // Applies one record change (keys in upper case) and returns the record as stored; the
    // columns it leaves out keep the values that were applied.
    virtual QVariantMap InternalApply(const appserver::RowChange& change) = 0;
    // Hands up to `count` further records of the opening to the sink, in order, and returns
    // how many; none once all have come.
    virtual int InternalFetch(int count, appserver::RowSink& sink) {
        (void)count;
        (void)sink;
        return 0;
    }
    // The opening has records that InternalFetch has not delivered yet.
    virtual bool InternalHasMore() const { return false; }
    // Whether the server behind sends batches together, so that calculations gather their reads.
    virtual bool InternalSendsBatchesTogether() const { return false; }
    virtual void InternalClose() {}

    void CheckActive() const;

private:
    friend class TField;
    friend class TDataSource;

    // The record that field reads see: a stored record (raw >= 0), the edit buffer, or none.
    struct RecordView {
        int raw = -1;
        const appserver::Row* edit = nullptr;
        QVariantList* calc = nullptr;
    };
    class ReadingScope;
    class RecordWriter;

    // fields
    void addField(TField* field);
    void removeField(TField* field);
    void fieldLayoutChanged();
    QList<int> columnsOfFields(const QList<appserver::Column>& columns) const;
    void bindFields(const QList<appserver::Column>& columns);
    void unbindFields();

    // values
    QVariant fieldValue(const TField* field);
    void assignField(TField* field, const QVariant& value);
    QVariant readField(const TField* field, const RecordView& view);
    QVariant lookupValue(const TField* field, const RecordView& view);
    QVariant valueAt(int raw, const TField* field);
    RecordView currentView();
    RecordView rowView(int raw);
    RecordView editView() { return {-1, &editRow_, &editCalc_}; }
    QVariantMap dataValues(const appserver::Row& row) const;

    // calculated fields
    void ensureCalculated(int raw);
    void calculateEdit();
    bool batchingCalculations() const;
    std::vector<int> rowsToCalculate(int raw) const;
    // Stands for the record being edited or inserted among the rows to calculate.
    static constexpr int editRecord = -1;
    void calculateTogether(const std::vector<int>& rows);
    // The stored record a display row shows; -1 for the record being edited or inserted.
    int rawOfDisplayRow(int row) const;
    void calculate(const RecordView& data, QVariantList& result);

    // records and cursor
    int visibleCount() const;
    int rawIndex(int position) const { return filterActive_ ? filterIndex_[position] : position; }
    void takeRows(QList<appserver::Row> rows);
    static TFieldType fieldTypeOf(appserver::ColumnType type);
    QList<RecordStore::Kind> storedKinds() const;
    std::vector<const TField*> fieldsOfColumns() const;
    static void canonicalize(appserver::Row& row, const std::vector<const TField*>& fields);
    void recordsReplaced();
    void rebuildFilter();
    void fetchThrough(int position);
    void fetchAll();
    void refilter();
    int positionOfRaw(int raw) const;
    void scrollTo(int position, bool always);
    int findRecord(const QString& keyFields, const QVariantList& keyValues, LocateOptions options);
    int findFrom(const QList<const TField*>& fields, const QList<KeyMatcher>& matchers, int from);
    void beginInsert(bool append);
    std::unique_ptr<RequestReplay> recordStoredNames();
    QVariantMap applyPost(const appserver::RowChange& change,
                          std::unique_ptr<RequestReplay>& storedNames);
    void endEdit();

    // notifications
    void setState(TDataSetState state);
    void dataEvent(TDataEvent event, TField* field = nullptr, int distance = 0);
    void addDataSource(TDataSource* source) { dataSources_.append(source); }
    void removeDataSource(TDataSource* source) { dataSources_.removeAll(source); }

    TDataSetState state_ = dsInactive;
    bool modified_ = false;
    QList<TField*> fields_;
    QList<TField*> createdFields_;
    int calcCount_ = 0;

    QList<appserver::Column> columns_;
    RecordStore rows_;
    // Calculated values per record, empty until the record is first read.
    QList<QVariantList> calcCache_;
    // A calculation read something else than its recording did: its reads depend on earlier
    // answers, and further calculations send them one by one.
    bool calcReadsDepend_ = false;
    bool batchCalculations_ = true;
    QString filter_;
    bool filtered_ = false;
    bool filterActive_ = false;
    QList<int> filterIndex_;

    int current_ = -1; // visible position, -1 when there is no record
    bool eof_ = true;
    bool bof_ = true;

    // The record being edited or inserted.
    appserver::Row editRow_;
    appserver::Row originalRow_;
    QVariantList editCalc_;
    int insertPosition_ = -1;

    // The record that field reads see instead of the current one (a calculation, a display).
    const RecordView* reading_ = nullptr;

    std::unique_ptr<ReadAhead> readAhead_;

    int disableCount_ = 0;
    bool changedWhileDisabled_ = false;
    QList<TDataSource*> dataSources_;
};

} // namespace host
