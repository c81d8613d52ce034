#include "EditorUI/commands/SymbolImages.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <unordered_map>

namespace tavrin::editorui {

namespace {

constexpr const char* kIconFontFile =
    "/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf";

// The symbol names the command table uses, each with the icon font glyph
// that stands for it.
const std::unordered_map<std::string, char32_t>& glyphTable() {
  static const std::unordered_map<std::string, char32_t> table{
      {"archivebox", 0xF03C},                       // archive
      {"arrow.clockwise.circle", 0xF450},           // refresh
      {"arrow.counterclockwise", 0xF54C},           // undo
      {"arrow.down.circle", 0xF047},                // arrow-down-bold-circle
      {"arrow.down.to.line", 0xF1DA},               // download
      {"arrow.left.arrow.right", 0xF4E1},           // swap-horizontal
      {"arrow.left.circle", 0xF04F},                // arrow-left-bold-circle
      {"arrow.right.circle", 0xF056},               // arrow-right-bold-circle
      {"arrow.triangle.2.circlepath", 0xF4E6},      // sync
      {"arrow.uturn.backward", 0xF06F},             // backup-restore
      {"checklist", 0xF138},                        // checkbox-multiple-marked
      {"chevron.down.circle", 0xF04A},              // arrow-down-drop-circle
      {"chevron.up.circle", 0xF062},                // arrow-up-drop-circle
      {"clock.arrow.circlepath", 0xF2DA},           // history
      {"doc.text", 0xF219},                         // file-document
      {"envelope", 0xF1EE},                         // email
      {"folder", 0xF24B},                           // folder
      {"gearshape.2", 0xF493},                      // settings
      {"hand.tap.fill", 0xF2C7},                    // hand-pointing-right
      {"hifispeaker", 0xF4C3},                      // speaker
      {"keyboard", 0xF30C},                         // keyboard
      {"link.circle", 0xF339},                      // link-variant
      {"location", 0xF34E},                         // map-marker
      {"lock", 0xF33E},                             // lock
      {"metronome", 0xF51B},                        // timer
      {"minus.circle", 0xF376},                     // minus-circle
      {"music.mic", 0xF370},                        // microphone-variant
      {"note.text", 0xF39E},                        // note-text
      {"number.square", 0xF3A0},                    // numeric
      {"opticaldisc", 0xF025},                      // album
      {"person.wave.2", 0xF5CB},                    // voice
      {"pianokeys", 0xF313},                        // keyboard-variant
      {"pianokeys.inverse", 0xF384},                // music-box
      {"plus.circle", 0xF417},                      // plus-circle
      {"printer", 0xF42A},                          // printer
      {"questionmark.circle", 0xF2D7},              // help-circle
      {"rectangle.grid.3x2", 0xF570},               // view-grid
      {"repeat", 0xF456},                           // repeat
      {"shippingbox", 0xF3D6},                      // package-variant
      {"slider.horizontal.3", 0xF62E},              // tune
      {"slider.vertical.3", 0xF66A},                // tune-vertical
      {"speaker.slash", 0xF581},                    // volume-off
      {"square.and.arrow.down", 0xF193},            // content-save
      {"square.and.arrow.down.on.square", 0xF194},  // content-save-all
      {"square.and.arrow.up", 0xF552},              // upload
      {"square.and.pencil", 0xF3ED},                // pencil-box-outline
      {"square.grid.2x2", 0xF2C1},                  // grid
      {"stop.circle", 0xF666},                      // stop-circle
      {"text.bubble", 0xF369},                      // message-text
      {"trash", 0xF1C0},                            // delete
      {"waveform", 0xF430},                         // pulse
      {"waveform.badge.magnifyingglass", 0xF349},   // magnify
      {"waveform.path.badge.minus", 0xF375},        // minus-box
      {"xmark.circle", 0xF159},                     // close-circle
  };
  return table;
}

const QString& iconFamily() {
  static const QString family = [] {
    int id = QFontDatabase::addApplicationFont(QString::fromUtf8(kIconFontFile));
    if (id < 0) return QString();
    QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
  }();
  return family;
}

}  // namespace

std::optional<char32_t> symbolGlyph(const std::string& name) {
  auto it = glyphTable().find(name);
  if (it == glyphTable().end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string>& knownSymbols() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& [name, glyph] : glyphTable()) out.push_back(name);
    return out;
  }();
  return names;
}

QIcon symbolImage(const std::string& name, const QColor& tint) {
  auto glyph = symbolGlyph(name);
  if (!glyph || iconFamily().isEmpty()) return {};
  constexpr int kPointSize = 13;
  constexpr int kSide = 16;
  QPixmap pixmap(kSide * 2, kSide * 2);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QFont font(iconFamily());
  font.setPointSize(kPointSize);
  painter.setFont(font);
  painter.setPen(tint);
  char32_t code = *glyph;
  painter.drawText(QRectF(0, 0, kSide, kSide), Qt::AlignCenter, QString::fromUcs4(&code, 1));
  painter.end();
  return QIcon(pixmap);
}

}  // namespace tavrin::editorui
