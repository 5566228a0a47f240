// The character-key event of the data controls: the owner sees (and may change or discard) each
// typed character before the control handles it.
#pragma once

#include <QChar>
#include <QKeyEvent>

#include <functional>
#include <memory>

class QObject;

namespace host {

// `key` is in and out: QChar(0) discards the key, another character replaces it.
using KeyPressEvent = std::function<void(QObject* sender, QChar& key)>;

// The character that a key event types: its text, or the control character of Backspace (8),
// Enter (13) and Escape (27); QChar(0) when it types none (Tab moves the focus, types nothing).
QChar typedCharacter(const QKeyEvent& event);

// What became of a key event after the owner's OnKeyPress.
struct FilteredKey {
    bool discarded = false;
    // The event that replaces the original when the owner changed the character.
    std::unique_ptr<QKeyEvent> replacement;
};

// Runs `handler` (through guarded) for the character that `event` types, if any. A handler
// that raises discards the key.
FilteredKey filterKeyPress(QObject* sender, const KeyPressEvent& handler, const QKeyEvent& event);

// Runs `handler` for `event` and, unless it discarded the key, `deliver` with the event to
// handle: the original one or the owner's replacement. The original event ends accepted as the
// delivered one did; a discarded key is accepted. Errors go to the error report.
void deliverKeyPress(QObject* sender, const KeyPressEvent& handler, QKeyEvent* event,
                     const std::function<void(QKeyEvent*)>& deliver);

} // namespace host
