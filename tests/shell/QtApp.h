#pragma once

#include <QApplication>

namespace tavrin::test {

// One application object for every test of the program (offscreen platform).
inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "tests_shell";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

}  // namespace tavrin::test
