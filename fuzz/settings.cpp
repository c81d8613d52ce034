// The settings file of this computer. Whatever it holds, reading it never
// throws: an unreadable file starts empty, and every stored value answers
// each typed question without undefined behaviour.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/UserDefaults.h"

using namespace tavrin;
namespace fs = std::filesystem;

namespace {

// One private folder per run, removed when the fuzzer exits.
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tavrin-fuzz-settings-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Folder folder;
  const fs::path& dir = folder.path;
  {
    std::ofstream out(dir / "settings.json", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const UserDefaults defaults(dir);

  // The keys the file holds, found without the settings' own reading.
  json::Value stored;
  try {
    stored = json::parse(fuzz::text(data, size));
  } catch (const Error&) {
  }
  if (stored.is_object()) {
    for (const auto& item : stored.items()) {
      FUZZ_CHECK(defaults.has(item.key()));
      (void)defaults.value(item.key());
      (void)defaults.string(item.key());
      (void)defaults.integer(item.key());
      (void)defaults.number(item.key());
      (void)defaults.boolean(item.key());
    }
  }
  std::error_code ec;
  fs::remove(dir / "settings.json.unreadable", ec);
  return 0;
}
