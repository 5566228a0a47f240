// The host's navigator: a bar of buttons that move through, edit, post and refresh a data
// source's dataset, with keyboard shortcuts in its window.
#pragma once

#include "host/widgets/data/RecordOrder.h"
#include "host/widgets/quendal_widgets_export.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QShortcut;
class QToolButton;

namespace host {

class TDataSource;
class NavigatorDataLink;

class QUENDAL_WIDGETS_EXPORT TQNavegador : public QWidget {
    Q_OBJECT
public:
    enum NavButton {
        nbFirst,
        nbPrior,
        nbNext,
        nbLast,
        nbInsert,
        nbDelete,
        nbEdit,
        nbPost,
        nbCancel,
        nbRefresh
    };
    Q_ENUM(NavButton)

    explicit TQNavegador(QWidget* parent = nullptr);
    ~TQNavegador() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // First, prior, next and last move in `order` while it is active (the rows a grid shows
    // sorted or searched), in the dataset's own order otherwise; null: always the dataset's.
    TRecordOrder* RecordOrder() const { return order_; }
    void SetRecordOrder(TRecordOrder* order);

    QList<NavButton> VisibleButtons() const { return visible_; }
    void SetVisibleButtons(const QList<NavButton>& buttons);
    // One hint per button in NavButton order; an empty list gives the default hints.
    void SetHints(const QStringList& hints);
    QStringList Hints() const;
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);

    QToolButton* Button(NavButton button) const { return buttons_[button]; }
    bool ButtonEnabled(NavButton button) const;
    // Performs the button's action when the button is shown and enabled (delete asks first).
    void BtnClick(NavButton button);

    // Names the current record (its codes with their names) under the delete question.
    std::function<QString()> DescribirRegistro;
    // Runs after a button's action.
    std::function<void(QObject* sender, NavButton button)> OnClick;

private:
    friend class NavigatorDataLink;

    void updateButtons();
    void installShortcuts();
    void perform(NavButton button);
    TRecordOrder* activeOrder() const;
    QString conRegistro(const QString& texto) const;

    std::unique_ptr<NavigatorDataLink> link_;
    QPointer<TRecordOrder> order_;
    QToolButton* buttons_[nbRefresh + 1];
    QList<NavButton> visible_;
    QList<QPointer<QShortcut>> shortcuts_;
    bool flat_ = false;
};

} // namespace host
