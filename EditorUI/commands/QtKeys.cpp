#include "EditorUI/commands/QtKeys.h"

#include "EditorUI/commands/Texts.h"

namespace tavrin::editorui {

namespace {
using Named = KeyBinding::Key::Named;

std::optional<Named> namedFromQt(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Space:
      return Named::space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Named::return_;
    case Qt::Key_Escape:
      return Named::escape;
    case Qt::Key_Backspace:
      return Named::delete_;
    case Qt::Key_Delete:
      return Named::forwardDelete;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return Named::tab;
    case Qt::Key_PageUp:
      return Named::pageUp;
    case Qt::Key_PageDown:
      return Named::pageDown;
    case Qt::Key_Home:
      return Named::home;
    case Qt::Key_End:
      return Named::end;
    case Qt::Key_Up:
      return Named::up;
    case Qt::Key_Down:
      return Named::down;
    case Qt::Key_Left:
      return Named::left;
    case Qt::Key_Right:
      return Named::right;
    default:
      return std::nullopt;
  }
}
}  // namespace

std::optional<KeyBinding::Key> keyFromQt(int qtKey, const QString& text) {
  if (auto named = namedFromQt(qtKey)) return KeyBinding::Key::named_(*named);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    char c = static_cast<char>('a' + (qtKey - Qt::Key_A));
    return KeyBinding::Key::of(std::string(1, c));
  }
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    char c = static_cast<char>('0' + (qtKey - Qt::Key_0));
    return KeyBinding::Key::of(std::string(1, c));
  }
  // One character as typed (with Shift), lower-cased when that keeps it one
  // character; control characters carry no key.
  if (text.size() == 1 || (text.size() == 2 && text.at(0).isHighSurrogate())) {
    if (text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F) return std::nullopt;
    QString lower = text.toLower();
    const QString& use = lower.size() == text.size() ? lower : text;
    return KeyBinding::Key::of(use.toStdString());
  }
  return std::nullopt;
}

uint8_t modifiersFromQt(Qt::KeyboardModifiers modifiers) {
  uint8_t out = 0;
  if (modifiers & Qt::ControlModifier) out |= KeyBinding::command;
  if (modifiers & Qt::ShiftModifier) out |= KeyBinding::shift;
  if (modifiers & Qt::AltModifier) out |= KeyBinding::option;
  if (modifiers & Qt::MetaModifier) out |= KeyBinding::control;
  return out;
}

KeyEvent keyEventFromQt(const QKeyEvent& event, double timestamp) {
  KeyEvent out;
  out.isKeyDown = event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride;
  out.key = keyFromQt(event.key(), event.text());
  out.modifiers = modifiersFromQt(event.modifiers());
  out.isRepeat = event.isAutoRepeat();
  out.timestamp = timestamp;
  return out;
}

QString shortcutText(const KeyBinding& binding) {
  using namespace texts::editorui;
  QString out;
  auto add = [&out](const char* word) {
    out += QString::fromUtf8(word);
    out += QLatin1Char('+');
  };
  if (binding.modifiers & KeyBinding::command) add(kCtrl);
  if (binding.modifiers & KeyBinding::option) add(kAlt);
  if ((binding.modifiers & KeyBinding::shift) && !binding.isShiftedSymbol()) add(kShift);
  if (binding.modifiers & KeyBinding::control) add(kMeta);
  const char* name = nullptr;
  switch (binding.key.named) {
    case Named::character:
      out += QString::fromStdString(binding.key.character).toUpper();
      return out;
    case Named::space:
      name = kSpace;
      break;
    case Named::return_:
      name = kReturn;
      break;
    case Named::escape:
      name = kEscape;
      break;
    case Named::delete_:
      name = kDelete;
      break;
    case Named::forwardDelete:
      name = kForwardDelete;
      break;
    case Named::tab:
      name = kTab;
      break;
    case Named::pageUp:
      name = kPageUp;
      break;
    case Named::pageDown:
      name = kPageDown;
      break;
    case Named::home:
      name = kHome;
      break;
    case Named::end:
      name = kEnd;
      break;
    case Named::up:
      name = kUp;
      break;
    case Named::down:
      name = kDown;
      break;
    case Named::left:
      name = kLeft;
      break;
    case Named::right:
      name = kRight;
      break;
  }
  out += QString::fromUtf8(name);
  return out;
}

}  // namespace tavrin::editorui
