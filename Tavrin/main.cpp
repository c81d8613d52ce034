#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstring>

#include "TavrinCore/platform/AppName.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(tavrin::AppName::mac);
  QApplication::setApplicationVersion(TAVRIN_VERSION);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", tavrin::AppName::mac, TAVRIN_VERSION);
      return 0;
    }
  }
  QMainWindow window;
  window.setWindowTitle(tavrin::AppName::mac);
  window.resize(1280, 800);
  window.show();
  return app.exec();
}
