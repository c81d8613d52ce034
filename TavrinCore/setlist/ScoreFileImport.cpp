#include "TavrinCore/setlist/ScoreFileImport.h"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "TavrinCore/PDFScore/PDFPartName.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/setlist/Texts.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kScoreFolder = "score";
constexpr std::string_view kZipSignature{"PK\x03\x04", 4};
// Far more copies of one name than any song holds; stops a folder full of
// look-alikes from keeping the import busy.
constexpr int kMostCopies = 10000;

std::string lowerExtension(const fs::path& file) {
  std::string ext = file.extension().string();
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  return text::lower(ext);
}

fs::path standardized(const fs::path& p) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(p, ec);
  fs::path out = (ec ? p : absolute).lexically_normal();
  // "Song/." normalizes to "Song/": drop the empty last component.
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

// The first bytes of a file, at most `count`; empty when it cannot be read.
std::string head(const fs::path& file, size_t count) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(in ? count : static_cast<size_t>(in.gcount()));
  return bytes;
}

// Byte-for-byte equality of two regular files.
bool sameContent(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (!fs::is_regular_file(a, ec) || !fs::is_regular_file(b, ec)) return false;
  const auto sizeA = fs::file_size(a, ec);
  if (ec) return false;
  const auto sizeB = fs::file_size(b, ec);
  if (ec || sizeA != sizeB) return false;
  std::ifstream inA(a, std::ios::binary);
  std::ifstream inB(b, std::ios::binary);
  if (!inA || !inB) return false;
  char bufA[65536];
  char bufB[65536];
  while (true) {
    inA.read(bufA, sizeof bufA);
    inB.read(bufB, sizeof bufB);
    const auto nA = inA.gcount();
    if (nA != inB.gcount()) return false;
    if (std::string_view(bufA, static_cast<size_t>(nA)) !=
        std::string_view(bufB, static_cast<size_t>(nA)))
      return false;
    if (nA == 0 || !inA || !inB) return !inA.bad() && !inB.bad() && inA.eof() == inB.eof();
  }
}

[[noreturn]] void refuseOutside(const fs::path& where) {
  throw Error(fmt::format(fmt::runtime(texts::setlist::kScoreFolderOutside), where.string()));
}

}  // namespace

bool ScoreFileImport::isScoreFile(const fs::path& file) {
  const std::string ext = lowerExtension(file);
  for (const auto known : extensions) {
    if (ext == known) return true;
  }
  return false;
}

bool ScoreFileImport::isCompressed(std::string_view extension, std::string_view content) {
  return text::lower(extension) == "mxl" || content.substr(0, 4) == kZipSignature;
}

bool ScoreFileImport::isCompressed(const fs::path& file) {
  return lowerExtension(file) == "mxl" || head(file, 4) == kZipSignature;
}

std::string ScoreFileImport::copyIntoSong(const fs::path& sourceLocation,
                                          const fs::path& folderLocation) {
  const fs::path source = standardized(sourceLocation);
  const fs::path folder = standardized(folderLocation);
  const std::string sourceText = source.string();
  const std::string prefix = folder.string() + "/";
  if (sourceText.size() > prefix.size() && sourceText.compare(0, prefix.size(), prefix) == 0)
    return sourceText.substr(prefix.size());

  const fs::path scoreFolder = folder / kScoreFolder;
  std::error_code ec;
  // A received song may carry "score" as a symbolic link to anywhere; copying
  // through it would write outside the song.
  if (fs::is_symlink(fs::symlink_status(scoreFolder, ec))) refuseOutside(scoreFolder);
  fs::create_directories(scoreFolder, ec);
  if (ec)
    throw Error(fmt::format(fmt::runtime(texts::setlist::kScoreFolderFailed), scoreFolder.string(),
                            ec.message()));
  if (!files::isRealFolder(scoreFolder) || !files::isInside(scoreFolder, folder))
    refuseOutside(scoreFolder);

  const std::string name = source.filename().string();
  const std::string stem = source.stem().string();
  const std::string extension = source.extension().string();
  std::string candidate = name;
  for (int n = 2; n <= kMostCopies + 1; ++n) {
    const fs::path target = scoreFolder / candidate;
    const auto status = fs::symlink_status(target, ec);
    if (fs::is_symlink(status)) {
      // A link may lead out of the song; never read or write through it.
    } else if (!fs::exists(status)) {
      if (!fs::copy_file(source, target, fs::copy_options::none, ec)) {
        const std::string why = ec ? ec.message() : std::string("the copy did not complete");
        // A half-written copy must not pass for the score later; a file that
        // appeared there meanwhile is someone else's and stays.
        if (ec != std::errc::file_exists) {
          std::error_code ignored;
          fs::remove(target, ignored);
        }
        throw Error(fmt::format(fmt::runtime(texts::setlist::kScoreCopyFailed), sourceText, why));
      }
      return std::string(kScoreFolder) + "/" + candidate;
    } else if (sameContent(source, target)) {
      return std::string(kScoreFolder) + "/" + candidate;
    }
    candidate = fmt::format("{} {}{}", stem, n, extension);
  }
  throw Error(fmt::format(fmt::runtime(texts::setlist::kScoreTooManyCopies), name));
}

std::string ScoreFileImport::pdfName(const fs::path& file) {
  const std::string fileName = file.filename().string();
  if (auto parsed = PDFPartName::parse(fileName); parsed.part) return *parsed.part;
  return file.stem().string();
}

bool ScoreFileImport::isPDFPath(std::string_view file) {
  return text::lower(file).ends_with(".pdf");
}

std::optional<ScoreLane> ScoreFileImport::pdfLane(const std::string& file, const fs::path& folder,
                                                  const std::optional<std::string>& name,
                                                  const std::optional<Uuid>& trackID) {
  if (!isPDFPath(file)) return std::nullopt;
  return ScoreLane(Uuid::random(), name ? *name : pdfName(folder / file), file, {}, 0, {}, trackID);
}

std::optional<ScoreLane> ScoreFileImport::relinkToPDF(const ScoreLane& lane,
                                                      const std::string& file) {
  if (!isPDFPath(file)) return std::nullopt;
  if (file == lane.file) return lane;
  ScoreLane moved = lane;
  moved.file = file;
  moved.startTick = 0;
  moved.anchors.clear();
  moved.parts.clear();
  return moved;
}

}  // namespace tavrin
