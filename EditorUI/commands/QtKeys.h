#pragma once

#include <QKeyEvent>
#include <QString>
#include <optional>

#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/midi/KeyBinding.h"

namespace tavrin::editorui {

// The key of a Qt key code and its text: named keys by code, letters and
// digits by code (under Ctrl the text holds control characters), anything
// else by its one character, lower-cased. None for a key with no usable
// character (a lone modifier).
std::optional<KeyBinding::Key> keyFromQt(int qtKey, const QString& text);
// Ctrl is command, Shift shift, Alt option, Meta control; keypad and every
// other flag are ignored.
uint8_t modifiersFromQt(Qt::KeyboardModifiers modifiers);
KeyEvent keyEventFromQt(const QKeyEvent& event, double timestamp);

// The shortcut column text of a binding ("Ctrl+Shift+Z", "?" for Shift+?).
QString shortcutText(const KeyBinding& binding);

}  // namespace tavrin::editorui
