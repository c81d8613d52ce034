#pragma once

#include <string>
#include <vector>

namespace tavrin::app {

// One alert: title, informative text, buttons in their documented order.
struct Alert {
  enum class Style { informational, warning };
  Style style = Style::informational;
  std::string title;
  std::string informative;
  std::vector<std::string> buttons;
  int defaultButton = 0;  // answers Return
  int escapeButton = -1;  // answers Escape; -1: none
};

// Every alert of the shell goes through here, so tests can answer them.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Runs the alert modally; answers the index of the button that ended it.
  virtual int run(const Alert& alert) = 0;

  // The application's dialogs: Qt message boxes (outside texts shown as plain
  // text), unless a test installed others.
  static Dialogs& shared();
  static void install(Dialogs* dialogs);
};

}  // namespace tavrin::app
