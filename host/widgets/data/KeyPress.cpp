/*
 * Lets an owner's handler inspect a typed character before a control acts on it. The key event is
 * reduced to one character, the handler may alter it, and the outcome is to pass the original
 * event, drop it or deliver a substitute built from the new character.
 */
#include "host/widgets/data/KeyPress.h"

#include "host/core/ErrorReport.h"

namespace host {

namespace {

// The key code that types `character`, for a replacement event.
int keyOf(QChar character) {
    switch (character.unicode()) {
    case 8:
        return Qt::Key_Backspace;
    case 13:
        return Qt::Key_Return;
    case 27:
        return Qt::Key_Escape;
    default:
        // Qt's codes for letter keys are those of the capitals, so 'a' gives 65, which is
        // Qt::Key_A.
        return character.toUpper().unicode();
    }
}

} // namespace

QChar typedCharacter(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Backspace:
        return QChar(8);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Moving between controls or cells is no typed character.
        return QChar(0);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Escape:
        return QChar(27);
    default:
        break;
    }
    const QString text = event.text();
    // Sizes count UTF-16 units, so text of two or more units counts as no typed character and
    // bypasses the handler.
    return text.size() == 1 ? text.front() : QChar(0);
}

FilteredKey filterKeyPress(QObject* sender, const KeyPressEvent& handler, const QKeyEvent& event) {
    FilteredKey result;
    const QChar typed = typedCharacter(event);
    // An empty result means that the original event goes on unchanged.
    if (!handler || typed.isNull())
        return result;
    QChar key = typed;
    if (!guarded([&] { handler(sender, key); }) || key.isNull()) {
        result.discarded = true;
    } else if (key != typed) {
        result.replacement =
            std::make_unique<QKeyEvent>(event.type(), keyOf(key), event.modifiers(), QString(key));
    }
    return result;
}

void deliverKeyPress(QObject* sender, const KeyPressEvent& handler, QKeyEvent* event,
                     const std::function<void(QKeyEvent*)>& deliver) {
    guarded([&] {
        const FilteredKey filtered = filterKeyPress(sender, handler, *event);
        if (filtered.discarded) {
            event->accept();
            return;
        }
        QKeyEvent* key = filtered.replacement ? filtered.replacement.get() : event;
        deliver(key);
        // The control marks the event it was given, which may be the substitute; Qt looks at the
        // original. The substitute dies with this block, so deliver must not keep the pointer.
        event->setAccepted(key->isAccepted());
    });
}

} // namespace host
