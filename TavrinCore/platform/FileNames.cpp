#include "TavrinCore/platform/FileNames.h"

namespace tavrin {

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string lowerExtension(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  return ext.size() <= 1 ? std::string() : asciiLower(std::string_view(ext).substr(1));
}

}  // namespace tavrin
