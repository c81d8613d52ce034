#include "TavrinCore/setlist/SetSheetOptions.h"

#include <algorithm>

#include "TavrinCore/setlist/Texts.h"

namespace tavrin {

namespace T = texts::setlist;

const char* id(SheetColumn c) {
  switch (c) {
    case SheetColumn::key:
      return "key";
    case SheetColumn::tempo:
      return "tempo";
    case SheetColumn::signature:
      return "signature";
    case SheetColumn::length:
      return "length";
    case SheetColumn::end:
      return "end";
    case SheetColumn::parts:
      return "parts";
    case SheetColumn::notes:
      return "notes";
  }
  return "key";
}

const char* title(SheetColumn c) {
  switch (c) {
    case SheetColumn::key:
      return T::kColumnKey;
    case SheetColumn::tempo:
      return T::kColumnTempo;
    case SheetColumn::signature:
      return T::kColumnSignature;
    case SheetColumn::length:
      return T::kColumnLength;
    case SheetColumn::end:
      return T::kColumnEnd;
    case SheetColumn::parts:
      return T::kColumnParts;
    case SheetColumn::notes:
      return T::kColumnNotes;
  }
  return T::kColumnKey;
}

const char* id(SheetTextSize s) {
  switch (s) {
    case SheetTextSize::normal:
      return "normal";
    case SheetTextSize::large:
      return "large";
    case SheetTextSize::stage:
      return "stage";
    case SheetTextSize::huge:
      return "huge";
    case SheetTextSize::giant:
      return "giant";
  }
  return "large";
}

const char* title(SheetTextSize s) {
  switch (s) {
    case SheetTextSize::normal:
      return T::kSizeNormal;
    case SheetTextSize::large:
      return T::kSizeLarge;
    case SheetTextSize::stage:
      return T::kSizeStage;
    case SheetTextSize::huge:
      return T::kSizeHuge;
    case SheetTextSize::giant:
      return T::kSizeGiant;
  }
  return T::kSizeLarge;
}

int points(SheetTextSize s) {
  switch (s) {
    case SheetTextSize::normal:
      return 14;
    case SheetTextSize::large:
      return 18;
    case SheetTextSize::stage:
      return 24;
    case SheetTextSize::huge:
      return 32;
    case SheetTextSize::giant:
      return 44;
  }
  return 18;
}

const char* id(SheetPaper p) {
  switch (p) {
    case SheetPaper::a5:
      return "a5";
    case SheetPaper::a4:
      return "a4";
    case SheetPaper::a3:
      return "a3";
    case SheetPaper::letter:
      return "letter";
    case SheetPaper::legal:
      return "legal";
  }
  return "a4";
}

const char* title(SheetPaper p) {
  switch (p) {
    case SheetPaper::a5:
      return T::kPaperA5;
    case SheetPaper::a4:
      return T::kPaperA4;
    case SheetPaper::a3:
      return T::kPaperA3;
    case SheetPaper::letter:
      return T::kPaperLetter;
    case SheetPaper::legal:
      return T::kPaperLegal;
  }
  return T::kPaperA4;
}

std::pair<double, double> size(SheetPaper p) {
  switch (p) {
    case SheetPaper::a5:
      return {420, 595};
    case SheetPaper::a4:
      return {595, 842};
    case SheetPaper::a3:
      return {842, 1191};
    case SheetPaper::letter:
      return {612, 792};
    case SheetPaper::legal:
      return {612, 1008};
  }
  return {595, 842};
}

std::optional<SheetColumn> sheetColumn(std::string_view text) {
  for (auto c : kAllSheetColumns)
    if (text == id(c)) return c;
  return std::nullopt;
}

std::optional<SheetTextSize> sheetTextSize(std::string_view text) {
  for (auto s : kAllSheetTextSizes)
    if (text == id(s)) return s;
  return std::nullopt;
}

std::optional<SheetPaper> sheetPaper(std::string_view text) {
  for (auto p : kAllSheetPapers)
    if (text == id(p)) return p;
  return std::nullopt;
}

SetSheetOptions SetSheetOptions::everything() {
  SetSheetOptions o;
  o.columns = std::set<SheetColumn>(std::begin(kAllSheetColumns), std::end(kAllSheetColumns));
  o.textSize = SheetTextSize::normal;
  return o;
}

std::pair<double, double> SetSheetOptions::pageSize(std::pair<double, double> automatic) const {
  const auto upright = paper ? size(*paper) : automatic;
  const double s = std::min(upright.first, upright.second);
  const double l = std::max(upright.first, upright.second);
  return landscape ? std::pair{l, s} : std::pair{s, l};
}

SetSheetOptions SetSheetOptions::decode(const json::Reader& r) {
  r.expectObject();
  SetSheetOptions o;
  const json::Value& raw = r.raw();
  if (auto it = raw.find("columns"); it != raw.end() && it->is_array()) {
    const bool allStrings =
        std::all_of(it->begin(), it->end(), [](const json::Value& v) { return v.is_string(); });
    if (allStrings) {
      o.columns.clear();
      for (const auto& v : *it)
        if (auto c = sheetColumn(v.get<std::string>())) o.columns.insert(*c);
    }
  }
  if (auto t = r.lenientString("textSize"))
    o.textSize = sheetTextSize(*t).value_or(SheetTextSize::large);
  o.pagePerSong = r.lenientBoolean("pagePerSong").value_or(false);
  o.title = r.lenientString("title").value_or("");
  o.date = r.lenientString("date").value_or("");
  if (auto p = r.lenientString("paper")) o.paper = sheetPaper(*p);
  o.landscape = r.lenientBoolean("landscape").value_or(false);
  return o;
}

json::Value SetSheetOptions::encode() const {
  json::Value v = json::Value::object();
  if (columns != defaultColumns()) {
    json::Value list = json::Value::array();
    for (auto c : kAllSheetColumns)
      if (columns.count(c)) list.push_back(id(c));
    v["columns"] = std::move(list);
  }
  if (textSize != SheetTextSize::large) v["textSize"] = id(textSize);
  if (pagePerSong) v["pagePerSong"] = true;
  if (!title.empty()) v["title"] = title;
  if (!date.empty()) v["date"] = date;
  if (paper) v["paper"] = id(*paper);
  if (landscape) v["landscape"] = true;
  return v;
}

}  // namespace tavrin
