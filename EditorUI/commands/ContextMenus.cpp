#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSlider>
#include <QWidgetAction>

#include "EditorUI/commands/Menus.h"
#include "EditorUI/commands/Texts.h"

namespace tavrin::editorui {

const MenuStyle& MenuStyle::dark() {
  static const MenuStyle style{
      {QColor(0xE0, 0x5A, 0x4F), QColor(0xE8, 0x8A, 0x3C), QColor(0xE6, 0xC2, 0x3A),
       QColor(0x8C, 0xC8, 0x4B), QColor(0x4C, 0xB8, 0x6E), QColor(0x3F, 0xB8, 0xAF),
       QColor(0x45, 0xA6, 0xD8), QColor(0x4F, 0x7C, 0xE0), QColor(0x7A, 0x62, 0xD8),
       QColor(0xA8, 0x5C, 0xD0), QColor(0xD4, 0x5C, 0xB4), QColor(0xE0, 0x6A, 0x8A),
       QColor(0x9A, 0x7B, 0x5C), QColor(0x8A, 0x93, 0x9C), QColor(0x6B, 0x8E, 0x7A),
       QColor(0xB0, 0xA0, 0x70)},
      QColor(0x26, 0x28, 0x2C),
      QColor(0x8E, 0x93, 0x9A)};
  return style;
}

ContextMenuItem ContextMenuItem::command(CommandInvocation i, std::optional<std::string> t) {
  ContextMenuItem out;
  out.kind = Kind::command;
  out.invocation = std::move(i);
  out.title = std::move(t);
  return out;
}
ContextMenuItem ContextMenuItem::submenu(std::string t, std::vector<ContextMenuItem> items) {
  ContextMenuItem out;
  out.kind = Kind::submenu;
  out.title = std::move(t);
  out.items = std::move(items);
  return out;
}
ContextMenuItem ContextMenuItem::header(std::string t) {
  ContextMenuItem out;
  out.kind = Kind::header;
  out.title = std::move(t);
  return out;
}
ContextMenuItem ContextMenuItem::checked(CommandInvocation i, std::optional<std::string> t,
                                         bool on) {
  ContextMenuItem out = command(std::move(i), std::move(t));
  out.kind = Kind::checked;
  out.on = on;
  return out;
}
ContextMenuItem ContextMenuItem::disabled(CommandInvocation i, std::optional<std::string> t) {
  ContextMenuItem out = command(std::move(i), std::move(t));
  out.kind = Kind::disabled;
  return out;
}
ContextMenuItem ContextMenuItem::separator() {
  return {};
}
ContextMenuItem ContextMenuItem::crossfadeFader() {
  ContextMenuItem out;
  out.kind = Kind::crossfadeFader;
  return out;
}

void MenuCloseObserver::attach(BridgedMenu* menu) {
  QObject::connect(menu, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
}

CrossfadeMenuFader::CrossfadeMenuFader(const MenuStyle& style, QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 6, 12, 6);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, 1000);
  QPalette palette = slider_->palette();
  palette.setColor(QPalette::Highlight, style.dimText);
  slider_->setPalette(palette);
  layout->addWidget(slider_);
  connect(slider_, &QSlider::sliderPressed, this, [this] { ++press_; });
  connect(slider_, &QSlider::sliderMoved, this, [this](int value) {
    if (onMove) onMove(value / 1000.0, press_);
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    if (onRelease) onRelease();
  });
}

void CrossfadeMenuFader::drag(double position) {
  slider_->setSliderDown(true);
  slider_->setSliderPosition(static_cast<int>(position * 1000.0 + 0.5));
  slider_->setSliderDown(false);
}

namespace MenuFactory {

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

QIcon swatch(std::optional<int64_t> index, const MenuStyle& style) {
  QPixmap pixmap(imageSize, imageSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF bounds = QRectF(0, 0, imageSize, imageSize).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath rounded;
  rounded.addRoundedRect(bounds, 3, 3);
  if (!index) {
    painter.fillPath(rounded, style.laneBackground);
    painter.setPen(QPen(style.dimText, 1.0));
    painter.drawLine(QPointF(bounds.left() + 3.5, bounds.bottom() - 3.5),
                     QPointF(bounds.right() - 3.5, bounds.top() + 3.5));
  } else {
    auto count = static_cast<int64_t>(style.trackColors.size());
    int64_t n = ((*index % count) + count) % count;
    painter.fillPath(rounded, style.trackColors[static_cast<size_t>(n)]);
  }
  QColor edge = style.dimText;
  edge.setAlphaF(0.5f);
  painter.setPen(QPen(edge, 1.0));
  painter.drawPath(rounded);
  painter.end();
  return QIcon(pixmap);
}

void append(const std::vector<ContextMenuItem>& items, QMenu* menu, MenuBridge& bridge,
            const MenuStyle& style) {
  using Kind = ContextMenuItem::Kind;
  for (const auto& entry : items) {
    switch (entry.kind) {
      case Kind::command:
      case Kind::checked:
      case Kind::disabled: {
        const Command* command = bridge.dispatcher().table()[entry.invocation.id];
        if (!command) break;
        auto* action = bridge.makeItem(*command, entry.invocation,
                                       qs(entry.title.value_or(command->title)), menu);
        if (entry.invocation.id == CommandID::setColour && entry.invocation.argument) {
          if (auto n = entry.invocation.argument->intValue()) {
            action->setIcon(swatch(*n < 0 ? std::nullopt : std::optional<int64_t>(*n), style));
          }
        }
        if (entry.kind == Kind::checked) {
          action->setCheckable(true);
          action->setChecked(entry.on);
        }
        if (entry.kind == Kind::disabled) {
          action->bridge = nullptr;
          action->invocation.reset();
          action->setEnabled(false);
        }
        menu->addAction(action);
        break;
      }
      case Kind::submenu: {
        auto* sub = new QMenu(qs(entry.title.value_or(std::string())), menu);
        bridge.watch(sub);
        append(entry.items, sub, bridge, style);
        menu->addMenu(sub);
        break;
      }
      case Kind::header: {
        auto* action = new QAction(qs(entry.title.value_or(std::string())), menu);
        action->setEnabled(false);
        menu->addAction(action);
        break;
      }
      case Kind::separator:
        menu->addSeparator();
        break;
      case Kind::crossfadeFader: {
        auto* action = new QWidgetAction(menu);
        action->setText(QString::fromUtf8(texts::editorui::kCrossfadeFader));
        auto* fader = new CrossfadeMenuFader(style);
        std::weak_ptr<CommandDispatcher> weak = bridge.dispatcherHandle();
        fader->onMove = [weak](double position, int64_t press) {
          if (auto d = weak.lock()) {
            d->perform(CommandInvocation("mode.crossfade-fader",
                                         CommandArgument::ofIntDouble(press, position)),
                       CommandDispatcher::Route::button);
          }
        };
        fader->onRelease = [weak] {
          if (auto d = weak.lock())
            d->perform(CommandInvocation("mode.crossfade-fader-release"),
                       CommandDispatcher::Route::button);
        };
        action->setDefaultWidget(fader);
        menu->addAction(action);
        break;
      }
    }
  }
}

std::unique_ptr<BridgedMenu> menu(const std::vector<ContextMenuItem>& items,
                                  std::shared_ptr<CommandDispatcher> dispatcher,
                                  const MenuStyle& style) {
  std::shared_ptr<MenuBridge> bridge = MenuBridge::shared;
  if (!bridge || bridge->dispatcherHandle() != dispatcher) {
    bridge = std::make_shared<MenuBridge>(std::move(dispatcher));
  }
  auto out = std::make_unique<BridgedMenu>(QString(), bridge);
  // Context menus validate on opening like the bar.
  bridge->watch(out.get());
  append(items, out.get(), *bridge, style);
  return out;
}

}  // namespace MenuFactory

}  // namespace tavrin::editorui
