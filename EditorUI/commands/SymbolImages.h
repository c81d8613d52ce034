#pragma once

#include <QColor>
#include <QIcon>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::editorui {

// The icon font glyph standing for a symbol name; none for a name the table
// does not know.
std::optional<char32_t> symbolGlyph(const std::string& name);
const std::vector<std::string>& knownSymbols();
// The symbol drawn in the given colour (the palette's text colour, so it
// reads like a template image); an empty icon for an unknown name.
QIcon symbolImage(const std::string& name, const QColor& tint);

}  // namespace tavrin::editorui
