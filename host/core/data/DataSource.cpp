#include "host/core/data/DataSource.h"

#include "host/core/data/DataSet.h"
#include "host/core/data/ScrollBursts.h"

#include <utility>

namespace host {

namespace {
bool isEditing(TDataSetState state) {
    return state == dsEdit || state == dsInsert;
}

// More than any one command makes: the moves of a key or a click are all told at once.
constexpr int kScrollsToldAtOnce = 16;
} // namespace

// ---- TDataLink

TDataLink::~TDataLink() {
    // Takes the link out of the source's list, which would otherwise keep a dangling pointer. The
    // ActiveChanged call this causes reaches the empty base version, because the derived part is
    // already destroyed.
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_)
        return;
    if (source_)
        source_->links_.removeAll(this);
    source_ = source;
    if (source_)
        source_->links_.append(this);
    // Runs once both lists and the pointer are updated, so an override that reads DataSet() or
    // Active() sees the new source.
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const {
    return source_ ? source_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    return source_ && source_->State() != dsInactive;
}

bool TDataLink::Editing() const {
    return source_ && isEditing(source_->State());
}

bool TDataLink::Edit() {
    if (source_)
        source_->Edit();
    // With AutoEdit off the request does nothing, and the result just tells whether the dataset
    // was already in edit or insert state.
    return Editing();
}

void TDataLink::DataSetScrolled(int) {
    DataSetChanged();
}

void TDataLink::RecordChanged(TField*) {}

// ---- TDataSource

TDataSource::TDataSource(QObject* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    if (dataSet_)
        dataSet_->removeDataSource(this);
    // Clears the pointers directly: going through SetDataSource would change links_ during the
    // loop. The links therefore get no ActiveChanged here.
    for (TDataLink* link : std::as_const(links_))
        link->source_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->removeDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addDataSource(this);
    notifyActiveChanged();
    if (OnStateChange)
        OnStateChange(this);
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    notifyActiveChanged();
}

TDataSetState TDataSource::State() const {
    return enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
}

void TDataSource::Edit() {
    if (autoEdit_ && State() == dsBrowse)
        dataSet_->Edit();
}

template <class Notify> void TDataSource::forEachLink(Notify&& notify) {
    // A link may leave while the others are told.
    const QList<TDataLink*> links = links_;
    for (TDataLink* link : links) {
        if (links_.contains(link))
            notify(link);
    }
}

void TDataSource::notifyActiveChanged() {
    // The links take everything afresh: a move held back has nothing more to tell.
    holding_ = false;
    heldDistance_ = 0;
    forEachLink([](TDataLink* link) { link->ActiveChanged(); });
}

void TDataSource::stateChanged(TDataSetState previous, TDataSetState current) {
    if (!enabled_)
        return;
    tellHeldScroll();
    if (previous == dsInactive || current == dsInactive) {
        notifyActiveChanged();
    } else if (isEditing(previous) != isEditing(current)) {
        forEachLink([](TDataLink* link) { link->EditingChanged(); });
    }
    if (OnStateChange)
        OnStateChange(this);
}

void TDataSource::dataEvent(TDataEvent event, TField* field, int distance) {
    if (!enabled_)
        return;
    if (event == TDataEvent::DataSetScrolled && holdScroll(distance))
        return;
    tellHeldScroll();
    tell(event, field, distance);
}

bool TDataSource::holdScroll(int distance) {
    if (burstMoves_ == 0) {
        ScrollBursts* bursts = ScrollBursts::instance();
        if (!bursts)
            return false;
        bursts->started(*this);
    }
    if (++burstMoves_ <= kScrollsToldAtOnce && !holding_)
        return false;
    holding_ = true;
    heldDistance_ += distance;
    return true;
}

void TDataSource::tellHeldScroll() {
    if (std::exchange(holding_, false))
        tell(TDataEvent::DataSetScrolled, nullptr, std::exchange(heldDistance_, 0));
}

void TDataSource::endScrollBurst() {
    burstMoves_ = 0;
    if (enabled_)
        tellHeldScroll();
}

void TDataSource::tell(TDataEvent event, TField* field, int distance) {
    forEachLink([&](TDataLink* link) {
        switch (event) {
        case TDataEvent::DataSetChanged:
            link->DataSetChanged();
            break;
        case TDataEvent::DataSetScrolled:
            link->DataSetScrolled(distance);
            break;
        case TDataEvent::RecordChanged:
            link->RecordChanged(field);
            break;
        case TDataEvent::LayoutChanged:
            link->LayoutChanged();
            break;
        case TDataEvent::UpdateData:
            link->UpdateData();
            break;
        case TDataEvent::RecordsFetched:
            link->RecordsFetched();
            break;
        }
    });
    if (event != TDataEvent::UpdateData && event != TDataEvent::RecordsFetched && OnDataChange)
        OnDataChange(this, field);
}

void TDataSource::dataSetDestroyed() {
    // Cleared before the links are told, so that their callbacks already see an inactive source
    // without a dataset.
    dataSet_ = nullptr;
    notifyActiveChanged();
}

} // namespace host
