// tavrin-demo-show [--first-run] [FOLDER]
// Writes the demo show (two short songs with generated stems) and prints the
// path of its setlist file. With --first-run it writes it into the data
// folder only when no show was opened on this computer before, and prints
// nothing otherwise; run.sh uses that for a newcomer's first start.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "TavrinCore/platform/DataFolder.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/shell/DemoShow.h"

int main(int argc, char** argv) {
  bool firstRun = false;
  std::optional<std::filesystem::path> folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--first-run") == 0)
      firstRun = true;
    else
      folder = argv[i];
  }
  try {
    if (!folder) {
      const auto data = tavrin::applicationDataFolder();
      if (!data) {
        std::fprintf(stderr, "No data folder: give a folder.\n");
        return 2;
      }
      folder = *data / tavrin::DemoShow::folderName;
    }
    if (firstRun) {
      const auto& settings = tavrin::UserDefaults::standard();
      if (!settings.string("setlistPath").value_or("").empty()) return 0;
    }
    // A demo written before is opened again as it is (it may have been edited).
    const auto existing = *folder / tavrin::SetlistFile::defaultFileName;
    std::error_code error;
    const auto file = firstRun && std::filesystem::is_regular_file(existing, error)
                          ? existing
                          : tavrin::DemoShow::write(*folder);
    std::printf("%s\n", file.c_str());
  } catch (const tavrin::Error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
