#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// The optional columns of a set sheet, in table (and writing) order.
enum class SheetColumn { key, tempo, signature, length, end, parts, notes };
enum class SheetTextSize { normal, large, stage, huge, giant };
enum class SheetPaper { a5, a4, a3, letter, legal };

inline constexpr SheetColumn kAllSheetColumns[] = {
    SheetColumn::key, SheetColumn::tempo, SheetColumn::signature, SheetColumn::length,
    SheetColumn::end, SheetColumn::parts, SheetColumn::notes};
inline constexpr SheetTextSize kAllSheetTextSizes[] = {SheetTextSize::normal, SheetTextSize::large,
                                                       SheetTextSize::stage, SheetTextSize::huge,
                                                       SheetTextSize::giant};
inline constexpr SheetPaper kAllSheetPapers[] = {SheetPaper::a5, SheetPaper::a4, SheetPaper::a3,
                                                 SheetPaper::letter, SheetPaper::legal};

const char* id(SheetColumn column);
const char* title(SheetColumn column);
const char* id(SheetTextSize size);
const char* title(SheetTextSize size);
int points(SheetTextSize size);
const char* id(SheetPaper paper);
const char* title(SheetPaper paper);
// Upright size in points (width, height).
std::pair<double, double> size(SheetPaper paper);

std::optional<SheetColumn> sheetColumn(std::string_view id);
std::optional<SheetTextSize> sheetTextSize(std::string_view id);
std::optional<SheetPaper> sheetPaper(std::string_view id);

// How a show's set sheet is printed.
struct SetSheetOptions {
  std::set<SheetColumn> columns = defaultColumns();
  SheetTextSize textSize = SheetTextSize::large;
  bool pagePerSong = false;
  std::string title;
  std::string date;
  std::optional<SheetPaper> paper;
  bool landscape = false;

  bool operator==(const SetSheetOptions&) const = default;

  static std::set<SheetColumn> defaultColumns() {
    return {SheetColumn::length, SheetColumn::end, SheetColumn::notes};
  }
  static SetSheetOptions standard() { return {}; }
  static SetSheetOptions everything();
  bool isStandard() const { return *this == standard(); }

  // The page in points, turned as the options say; `automatic` stands in
  // when no paper is chosen.
  std::pair<double, double> pageSize(std::pair<double, double> automatic) const;

  // Never fails on a bad value; only a value that is not an object fails.
  static SetSheetOptions decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace tavrin
