/*
 * Builds a row of tool buttons over a dataset and keeps their enabled state in step with it.
 * Changes reach updateButtons through the data link or through the record order's Changed signal,
 * and it asks ButtonEnabled about every button and shortcut. Mouse clicks and shortcuts both go
 * through BtnClick, which checks visibility and state again before perform acts on the dataset.
 * While a record order is active, moves and the limits at both ends come from it instead of from
 * the dataset. The tables of names, keys and glyphs are indexed by NavButton value, so they must
 * keep the order of that enumeration.
 */
#include "host/widgets/data/QNavegador.h"

#include "host/core/Dialogs.h"
#include "host/core/ErrorReport.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/DataSource.h"
#include "host/core/data/PendingChanges.h"
#include "host/widgets/data/Glyphs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>

namespace host {

namespace {

using NavButton = TQNavegador::NavButton;

// Taken from the last enumerator: nbRefresh is 9, which gives 10 buttons. A button added after it
// must also become the one named here.
constexpr int kButtonCount = TQNavegador::nbRefresh + 1;

const QStringList& defaultNames() {
    static const QStringList names{QStringLiteral("Primero"),   QStringLiteral("Anterior"),
                                   QStringLiteral("Siguiente"), QStringLiteral("Último"),
                                   QStringLiteral("Insertar"),  QStringLiteral("Eliminar"),
                                   QStringLiteral("Editar"),    QStringLiteral("Grabar"),
                                   QStringLiteral("Cancelar"),  QStringLiteral("Refrescar")};
    return names;
}

// Each button's name with its key, as the keyboard of a Spanish desktop labels it.
const QStringList& defaultHints() {
    // Paired by position with defaultNames: entry 6 joins "Editar" and "F2" into "Editar (F2)".
    // The two lists must stay equally long, as at(i) accepts no index past the end.
    static const QStringList keys{QStringLiteral("Ctrl+Inicio"), QStringLiteral("Ctrl+RePág"),
                                  QStringLiteral("Ctrl+AvPág"),  QStringLiteral("Ctrl+Fin"),
                                  QStringLiteral("Insert"),      QStringLiteral("Ctrl+Supr"),
                                  QStringLiteral("F2"),          QStringLiteral("F10"),
                                  QStringLiteral("Esc"),         QStringLiteral("F5")};
    static const QStringList hints = [] {
        QStringList withKeys;
        for (qsizetype i = 0; i < keys.size(); ++i)
            withKeys << defaultNames().at(i) + QStringLiteral(" (") + keys.at(i) + u')';
        return withKeys;
    }();
    return hints;
}

glyphs::Glyph glyphOf(int button) {
    static constexpr glyphs::Glyph glyphs[kButtonCount] = {
        glyphs::Glyph::First,  glyphs::Glyph::Prior,  glyphs::Glyph::Next, glyphs::Glyph::Last,
        glyphs::Glyph::Insert, glyphs::Glyph::Delete, glyphs::Glyph::Edit, glyphs::Glyph::Post,
        glyphs::Glyph::Cancel, glyphs::Glyph::Refresh};
    return glyphs[button];
}

// Several sequences may trigger one button; the hints name just the first. Qt tells the main
// Return key from the keypad's Enter, so Post lists both with Ctrl.
QList<QKeySequence> shortcutsOf(NavButton button) {
    switch (button) {
    case TQNavegador::nbFirst:
        return {QKeySequence(Qt::CTRL | Qt::Key_Home)};
    case TQNavegador::nbPrior:
        return {QKeySequence(Qt::CTRL | Qt::Key_PageUp)};
    case TQNavegador::nbNext:
        return {QKeySequence(Qt::CTRL | Qt::Key_PageDown)};
    case TQNavegador::nbLast:
        return {QKeySequence(Qt::CTRL | Qt::Key_End)};
    case TQNavegador::nbInsert:
        return {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_Insert)};
    case TQNavegador::nbDelete:
        return {QKeySequence(Qt::CTRL | Qt::Key_Delete)};
    case TQNavegador::nbEdit:
        return {QKeySequence(Qt::Key_F2)};
    case TQNavegador::nbPost:
        return {QKeySequence(Qt::Key_F10), QKeySequence(Qt::CTRL | Qt::Key_Return),
                QKeySequence(Qt::CTRL | Qt::Key_Enter)};
    case TQNavegador::nbCancel:
        return {QKeySequence(Qt::Key_Escape)};
    case TQNavegador::nbRefresh:
        return {QKeySequence(Qt::Key_F5)};
    }
    return {};
}

bool isEditing(TDataSetState state) {
    return state == dsEdit || state == dsInsert;
}

} // namespace

// Enables the buttons whenever the dataset's state or position changes.
class NavigatorDataLink final : public TDataLink {
public:
    explicit NavigatorDataLink(TQNavegador& navigator) : navigator_(navigator) {}

protected:
    void ActiveChanged() override { navigator_.updateButtons(); }
    void DataSetChanged() override { navigator_.updateButtons(); }
    void DataSetScrolled(int) override { navigator_.updateButtons(); }
    void EditingChanged() override { navigator_.updateButtons(); }
    void RecordsFetched() override { navigator_.updateButtons(); }

private:
    TQNavegador& navigator_;
};

// The buttons must exist before SetHints and updateButtons run, since both go through the whole
// buttons_ array, which has no initial values. visible_ must be filled before installShortcuts,
// which creates shortcuts only for the buttons listed there.
TQNavegador::TQNavegador(QWidget* parent)
    : QWidget(parent), link_(std::make_unique<NavigatorDataLink>(*this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QToolButton(this);
        button->setIcon(glyphs::icon(glyphOf(i)));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A click leaves the keyboard focus in the control the user was working in.
        button->setFocusPolicy(Qt::NoFocus);
        const auto which = static_cast<NavButton>(i);
        connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
        layout->addWidget(button);
        buttons_[i] = button;
        visible_.append(which);
    }
    SetHints({});
    // Screen readers name each button by what it does, whatever hints the form gives.
    for (int i = 0; i < kButtonCount; ++i)
        buttons_[i]->setAccessibleName(defaultNames().value(i));
    installShortcuts();
    updateButtons();
}

TQNavegador::~TQNavegador() {
    // The link goes first because it holds a reference to this navigator: left to member
    // destruction, it would outlive shortcuts_ and visible_, which updateButtons and its callers
    // use.
    link_.reset();
    for (const QPointer<QShortcut>& shortcut : std::as_const(shortcuts_))
        delete shortcut.data();
}

TDataSource* TQNavegador::DataSource() const {
    return link_->DataSource();
}

void TQNavegador::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    updateButtons();
}

void TQNavegador::SetRecordOrder(TRecordOrder* order) {
    // Dropping the old connection keeps a replaced order from updating the buttons, and keeps an
    // order that is set twice from being connected twice. order_ is null here if the former order
    // has been destroyed.
    if (order_)
        disconnect(order_, nullptr, this, nullptr);
    order_ = order;
    if (order)
        connect(order, &TRecordOrder::Changed, this, &TQNavegador::updateButtons);
    updateButtons();
}

// Null when no order was set, when it has been destroyed or when it is inactive; callers then fall
// back to the dataset's own order.
TRecordOrder* TQNavegador::activeOrder() const {
    return order_ && order_->Active() ? order_.data() : nullptr;
}

// The list says which buttons show, not where: they keep their NavButton order in the bar. A
// hidden button loses its shortcuts too, so visible_ has to be set before installShortcuts reads
// it.
void TQNavegador::SetVisibleButtons(const QList<NavButton>& buttons) {
    visible_ = buttons;
    for (int i = 0; i < kButtonCount; ++i)
        buttons_[i]->setVisible(visible_.contains(static_cast<NavButton>(i)));
    installShortcuts();
    updateButtons();
}

void TQNavegador::SetHints(const QStringList& hints) {
    const QStringList& shown = hints.isEmpty() ? defaultHints() : hints;
    // A list shorter than the bar clears the remaining hints: with three entries, buttons 3 to 9
    // get an empty one.
    for (int i = 0; i < kButtonCount; ++i)
        buttons_[i]->setToolTip(shown.value(i));
}

QStringList TQNavegador::Hints() const {
    QStringList hints;
    for (const QToolButton* button : buttons_)
        hints.append(button->toolTip());
    return hints;
}

void TQNavegador::SetFlat(bool flat) {
    flat_ = flat;
    for (QToolButton* button : buttons_)
        button->setAutoRaise(flat);
}

// Without an active link everything is disabled, and the dataset is not touched. With 50 of 200
// records fetched and the cursor on the 50th, AllRecordsFetched is false, so RecordCount is not
// called and Next stays enabled. A RecNo of 0 or less counts as the start.
bool TQNavegador::ButtonEnabled(NavButton button) const {
    if (!link_->Active())
        return false;
    const TDataSet* data = link_->DataSet();
    const bool editing = isEditing(data->State());
    const TRecordOrder* order = activeOrder();
    const bool atStart = order ? order->AtFirst() : data->Bof() || data->RecNo() <= 1;
    // Records not fetched yet come after the current one; counting them would fetch them all.
    const bool atEnd =
        order ? order->AtLast()
              : data->Eof() || (data->AllRecordsFetched() && data->RecNo() >= data->RecordCount());
    switch (button) {
    case nbFirst:
    case nbPrior:
        return !atStart;
    case nbNext:
    case nbLast:
        return !atEnd;
    // Insert, like Refresh, stays enabled while a record is being edited and on an empty dataset.
    case nbInsert:
        return true;
    case nbDelete:
        return !data->IsEmpty();
    case nbEdit:
        return !editing && !data->IsEmpty();
    case nbPost:
    case nbCancel:
        return editing;
    case nbRefresh:
        return true;
    }
    return false;
}

void TQNavegador::updateButtons() {
    for (int i = 0; i < kButtonCount; ++i)
        buttons_[i]->setEnabled(ButtonEnabled(static_cast<NavButton>(i)));
    // A disabled shortcut leaves its key to the focused widget, so Esc, for example, is taken only
    // while a record is being edited.
    for (const QPointer<QShortcut>& shortcut : std::as_const(shortcuts_)) {
        if (shortcut)
            shortcut->setEnabled(ButtonEnabled(shortcut->property("navButton").value<NavButton>()));
    }
}

// Safe to call in any state: a hidden or disabled button does nothing. An exception in perform
// skips OnClick, but a delete the user declines still ends normally, so OnClick runs after it.
void TQNavegador::BtnClick(NavButton button) {
    if (!visible_.contains(button) || !ButtonEnabled(button))
        return;
    guarded([&] {
        perform(button);
        if (OnClick)
            OnClick(this, button);
    });
}

// Relies on BtnClick having found the button enabled, which implies an active link and so a
// dataset to work on.
void TQNavegador::perform(NavButton button) {
    TDataSet* data = link_->DataSet();
    TRecordOrder* order = activeOrder();
    switch (button) {
    case nbFirst:
        order ? order->MoveTo(0) : data->First();
        break;
    case nbPrior:
        order ? order->MoveBy(-1) : data->Prior();
        break;
    case nbNext:
        order ? order->MoveBy(1) : data->Next();
        break;
    case nbLast:
        order ? order->MoveTo(order->Count() - 1) : data->Last();
        break;
    case nbInsert:
        data->Insert();
        break;
    case nbDelete:
        if (MessageDlg(conRegistro(QStringLiteral("¿Eliminar el registro?")), MsgType::Confirmation,
                       Yes | No, No) == Yes) {
            // Read before Delete, which changes the rows shown. Deleting the last of five rows
            // gives place 4; four rows remain, so min(4, 3) moves to position 3. Without an active
            // order place is -1 and the dataset chooses the current record.
            const int place = order ? order->Position() : -1;
            data->Delete();
            // In the order shown, the record shown in the deleted one's place becomes current.
            if (place >= 0 && order->Count() > 0)
                order->MoveTo(std::min(place, order->Count() - 1));
        }
        break;
    case nbEdit:
        data->Edit();
        break;
    case nbPost:
        data->Post();
        break;
    case nbCancel:
        // Typed values are not thrown away without asking; an untouched record just closes.
        if (SavePendingChanges(*data))
            data->Cancel();
        break;
    // As with Cancel, a false answer from SavePendingChanges leaves the dataset as it is.
    case nbRefresh:
        if (SavePendingChanges(*data))
            data->Refresh();
        break;
    }
}

// Without a callback, or when it returns an empty text, the question stands alone with no trailing
// line break.
QString TQNavegador::conRegistro(const QString& texto) const {
    const QString registro = DescribirRegistro ? DescribirRegistro() : QString();
    return registro.isEmpty() ? texto : texto + u'\n' + registro;
}

// The shortcuts live on the navigator's window, for every visible button.
void TQNavegador::installShortcuts() {
    // Rebuilt from nothing each time, so no key stays bound to a button that is now hidden. The
    // QPointers are null for shortcuts already destroyed, and deleting null does nothing.
    for (const QPointer<QShortcut>& shortcut : std::as_const(shortcuts_))
        delete shortcut.data();
    shortcuts_.clear();
    // Owned by the navigator and active in whatever window holds it, also once the window is
    // embedded in the host's.
    for (const NavButton button : std::as_const(visible_)) {
        for (const QKeySequence& keys : shortcutsOf(button)) {
            auto* shortcut = new QShortcut(keys, this);
            shortcut->setContext(Qt::WindowShortcut);
            // updateButtons finds the button through this property, because positions in
            // shortcuts_ don't match NavButton values: ten visible buttons make 13 shortcuts.
            shortcut->setProperty("navButton", QVariant::fromValue(button));
            shortcut->setEnabled(ButtonEnabled(button));
            connect(shortcut, &QShortcut::activated, this, [this, button] { BtnClick(button); });
            shortcuts_.append(shortcut);
        }
    }
}

} // namespace host
