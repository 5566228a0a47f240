// The link between a dataset and the controls that show it: a data source and its data links.
#pragma once

#include "host/core/Component.h"
#include "host/core/data/DataTypes.h"
#include "host/core/quendal_core_export.h"

#include <QList>

#include <functional>

namespace host {

class TDataSet;
class TDataSource;
class TField;

// What a data-aware control registers on a data source to hear about its dataset. The hooks
// run on every change the dataset reports; by default a scroll is a data-set change, a
// data-set change or layout change is a record change of no particular field.
class QUENDAL_CORE_EXPORT TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The data source is enabled and its dataset open.
    bool Active() const;
    // The dataset is in edit or insert state.
    bool Editing() const;
    // Puts the dataset into edit state when the data source allows it; returns Editing().
    bool Edit();
    // The display rows the control shows at once besides the current record, in the order it
    // shows them; their calculated fields are worked out together, in one round trip.
    virtual QList<int> RowsShown() const { return {}; }

protected:
    // The dataset opened or closed, or the link moved to another dataset.
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance);
    virtual void LayoutChanged() { DataSetChanged(); }
    // A field of the current record changed (null: the whole record).
    virtual void RecordChanged(TField* field);
    virtual void EditingChanged() {}
    // The dataset is about to post: write pending text into the field.
    virtual void UpdateData() {}
    // Further records of the opening arrived after the last ones held; the current record is
    // the same.
    virtual void RecordsFetched() {}

private:
    friend class TDataSource;
    TDataSource* source_ = nullptr;
};

class QUENDAL_CORE_EXPORT TDataSource : public TComponent {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    // A disabled data source tells its links nothing and shows them an inactive dataset.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Controls may put the dataset into edit state when the user types.
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    // The dataset's state; dsInactive without an open dataset or when disabled.
    TDataSetState State() const;
    // Puts the dataset into edit state when AutoEdit allows it and it is browsing.
    void Edit();

    // A record changed, the cursor moved or the data changed (field: the changed field).
    std::function<void(TDataSource* sender, TField* field)> OnDataChange;
    std::function<void(TDataSource* sender)> OnStateChange;

private:
    friend class TDataSet;
    friend class TDataLink;
    friend class ScrollBursts;

    void stateChanged(TDataSetState previous, TDataSetState current);
    void dataEvent(TDataEvent event, TField* field, int distance);
    void tell(TDataEvent event, TField* field, int distance);
    // The first moves of a burst are told at once, the rest as one when the burst ends; any
    // other news tells a move held back first, so that the controls never act on a record
    // they do not show.
    bool holdScroll(int distance);
    void tellHeldScroll();
    void endScrollBurst();
    void dataSetDestroyed();
    void notifyActiveChanged();
    // Defined where it is used, without a std::function: a move of the cursor tells every link.
    template <class Notify> void forEachLink(Notify&& notify);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
    QList<TDataLink*> links_;
    int burstMoves_ = 0;
    bool holding_ = false;
    int heldDistance_ = 0;
};

} // namespace host
