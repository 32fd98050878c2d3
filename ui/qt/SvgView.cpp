/*
 * Turns SVG text into a picture off the interface thread and shows it in a scrollable pane with
 * fit, zoom and ratio controls. Show only stores the function that writes the document; a short
 * timer, a zoom or a resize leads to Render, which writes the text once, keeps it, and hands a
 * copy of the current settings to a single-threaded pool. The finished image is posted back to the
 * interface thread, where a running number decides whether it is still wanted. A request made
 * while the view is hidden or held stays marked as dirty and is taken up by showEvent or Hold.
 */
#include "ui/qt/SvgView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "core/OutputLimits.h"
#include "export/SvgRaster.h"
#include "ui/qt/PreviewPane.h"

namespace korvan::ui {
namespace {

// Bounds the memory of one image: at four bytes a pixel, 8192 by 8192 is 256 MiB.
constexpr double kMaxSide = 8192;

}  // namespace

// Touches no widget, so it can run on the drawing thread. scale is both input and output: a parse
// failure or an empty drawing leaves it as it came, while later failures return it already fitted
// and clamped.
QImage RenderSvg(const std::string& svg, bool fit, QSize box, double& scale, QString* error, double maxScale) {
  auto fail = [&](const QString& why) {
    if (error != nullptr) *error = why;
    return QImage();
  };
  SvgDrawing drawing;
  std::string reason;
  if (!drawing.Parse(svg, &reason)) return fail("The drawing does not parse: " + QString::fromStdString(reason));
  const double width = drawing.Width();
  const double height = drawing.Height();
  // Written as a negated test so that a NaN size is refused too.
  if (!(width > 0 && height > 0)) return fail("The drawing is empty.");
  // The tighter side decides: an 800 by 400 drawing in a 400 by 300 box gives min(0.5, 0.75) =
  // 0.5, an image of 400 by 200. A box side of zero or less counts as 1.
  if (fit) scale = std::min(std::max(box.width(), 1) / width, std::max(box.height(), 1) / height);
  // The inner max keeps the upper bound from falling below 1/64, because std::clamp needs its
  // bounds in order.
  scale = std::clamp(scale, 1.0 / 64, std::max(1.0 / 64, std::min(64.0, maxScale)));
  // Rounded up so that a fraction of a pixel at the edge is not cut off: 10.2 becomes 11. The size
  // is checked as a double, before the conversion to int could overflow.
  const double w = std::ceil(width * scale);
  const double h = std::ceil(height * scale);
  if (w > kMaxSide || h > kMaxSide) return fail("The drawing would be larger than 8192 pixels a side at this zoom.");
  QImage image(static_cast<int>(std::max(w, 1.0)), static_cast<int>(std::max(h, 1.0)), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return fail("There is no memory for the drawing at this zoom.");
  image.fill(Qt::transparent);
  if (!drawing.Draw(scale, image.bits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine()), &reason)) {
    return fail("The drawing could not be rendered: " + QString::fromStdString(reason));
  }
  return image;
}

SvgView::SvgView(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* tools = new QHBoxLayout;
  fitButton_ = new QPushButton("Fit", this);
  fitButton_->setToolTip("Fits the drawing to the pane");
  auto* smaller = new QPushButton("-", this);
  smaller->setToolTip("Zoom out (Ctrl+wheel)");
  auto* larger = new QPushButton("+", this);
  larger->setToolTip("Zoom in (Ctrl+wheel)");
  for (QPushButton* button : {fitButton_, smaller, larger}) {
    button->setMaximumWidth(fontMetrics().horizontalAdvance("Fit") + 24);
    tools->addWidget(button);
  }
  zoomLabel_ = new QLabel(this);
  tools->addWidget(zoomLabel_);
  ratioLabel_ = new QLabel("Ratio", this);
  ratioLabel_->setToolTip("The morph between its start (0) and its end (65535)");
  tools->addWidget(ratioLabel_);
  ratio_ = new QSlider(Qt::Horizontal, this);
  ratio_->setObjectName("ratio");
  ratio_->setRange(0, 65535);
  ratio_->setToolTip(ratioLabel_->toolTip());
  tools->addWidget(ratio_, 1);
  tools->addStretch(0);
  column->addLayout(tools);
  // The drawing thread outlives the window, so that closing it never waits for a drawing.
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(1);
    // librsvg draws nested groups by recursion: the drawing thread has the stack of a main thread on every
    // system (the drawing's ceiling of nesting keeps far within it).
    made->setStackSize(8u << 20);
    return made;
  }();
  pool_ = pool;
  drawTimer_ = new QTimer(this);
  drawTimer_->setSingleShot(true);
  drawTimer_->setInterval(30);
  connect(drawTimer_, &QTimer::timeout, this, [this] { Render(); });
  notes_ = new QLabel(this);
  notes_->setObjectName("drawingNotes");
  notes_->setWordWrap(true);
  notes_->hide();
  column->addWidget(notes_);
  scroll_ = new QScrollArea(this);
  // Made without a parent because the scroll area takes ownership in setWidget.
  canvas_ = new QLabel;
  canvas_->setAlignment(Qt::AlignCenter);
  scroll_->setWidget(canvas_);
  scroll_->setWidgetResizable(true);
  // The filter sees the wheel before the scroll area does, so Ctrl+wheel can zoom instead of
  // scrolling.
  scroll_->viewport()->installEventFilter(this);
  column->addWidget(scroll_, 1);
  resizeTimer_ = new QTimer(this);
  resizeTimer_->setSingleShot(true);
  resizeTimer_->setInterval(120);
  connect(resizeTimer_, &QTimer::timeout, this, [this] {
    // Each resize restarts the timer, so this runs 120 ms after the last one. Fit is tested again
    // because the user may have zoomed in the meantime.
    if (fit_) Render();
  });
  connect(fitButton_, &QPushButton::clicked, this, [this] {
    fit_ = true;
    Render();
  });
  connect(smaller, &QPushButton::clicked, this, [this] { Zoom(1 / 1.5); });
  connect(larger, &QPushButton::clicked, this, [this] { Zoom(1.5); });
  // The slider asks for a new drawing when it is let go, or stepped with the keyboard.
  connect(ratio_, &QSlider::valueChanged, this, [this](int value) {
    if (!ratio_->isSliderDown() && onRatio_) onRatio_(value);
  });
  connect(ratio_, &QSlider::sliderReleased, this, [this] {
    if (onRatio_) onRatio_(ratio_->value());
  });
}

// The flag is shared with the drawing tasks, so they can still read it once the view is gone and
// drop their result.
SvgView::~SvgView() {
  *alive_ = false;
  pool_->clear();  // a drawing under way is left to end on its own: closing the window never waits for it
}

void SvgView::Show(std::function<std::string()> makeSvg, std::shared_ptr<DrawingReport> drawn, bool morph,
                   int ratio, bool keepView) {
  makeSvg_ = std::move(makeSvg);
  drawn_ = std::move(drawn);
  // An empty svg_ is what makes Render call makeSvg_; zooming leaves it set and reuses the text.
  svg_.reset();
  notes_->hide();
  if (!keepView) fit_ = true;
  ratioLabel_->setVisible(morph);
  ratio_->setVisible(morph);
  {
    // Without the blocker, setting the value here would reach onRatio_ as if the user had moved
    // the slider.
    const QSignalBlocker blocker(ratio_);
    ratio_->setValue(ratio);
  }
  // Selections in quick succession (a key held down) write only the last one's drawing.
  dirty_ = true;
  drawTimer_->start();
}

void SvgView::Clear() {
  makeSvg_ = nullptr;
  drawn_.reset();
  notes_->hide();
  svg_.reset();
  dirty_ = false;
  drawTimer_->stop();
  // Makes a drawing under way stale: with 5 pending the number becomes 6, so result 5 is dropped
  // on arrival. Setting done_ to match lets Busy() turn false without waiting for it.
  ++pending_;
  done_ = pending_;
  rendered_ = QImage();
  canvas_->clear();
}

void SvgView::Hold(bool held) {
  held_ = held;
  if (!held_ && dirty_) drawTimer_->start();
}

void SvgView::Zoom(double factor) {
  fit_ = false;
  // The same bounds as in RenderSvg, applied here so that repeated steps don't push scale_ past
  // the limit.
  scale_ = std::clamp(scale_ * factor, 1.0 / 64, std::max(1.0 / 64, std::min(64.0, maxScale_)));
  Render();
}

void SvgView::Render() {
  if (!svg_ && !makeSvg_) return;
  // Hidden, the view has no size to fit into yet: it draws when it is shown.
  drawTimer_->stop();
  if (!isVisible() || (held_ && !svg_)) {
    dirty_ = true;
    return;
  }
  dirty_ = false;
  if (!svg_) {
    // Runs on the interface thread, and must come before drawn_ is read, since writing the
    // document fills that report. The task shares ownership of the text, so a later Show or Clear
    // can reset svg_ while it is being drawn.
    svg_ = std::make_shared<const std::string>(makeSvg_());
    makeSvg_ = nullptr;
    maxScale_ = 64;
    if (drawn_ != nullptr) {
      QStringList notes;
      for (const std::string& note : drawn_->leftOut) {
        QString sentence = QString::fromStdString(note);
        if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
        notes << sentence + ".";
      }
      notes_->setText(notes.join("\n"));
      notes_->setVisible(!notes.isEmpty());
      // The work grows with the pixels drawn: the square of the scale.
      const double limit = CurrentOutputLimits().drawingWork;
      // If the limit is four times the work, the scale may reach sqrt(4) = 2, or 200%. Natural
      // size stays allowed however heavy the drawing is.
      if (drawn_->work > 0) maxScale_ = std::max(1.0, std::sqrt(limit / drawn_->work));
    }
  }
  const int number = ++pending_;
  const std::shared_ptr<const std::string> svg = svg_;
  const bool fit = fit_;
  double scale = scale_;
  const QSize box = scroll_->viewport()->size() - QSize(4, 4);
  const std::shared_ptr<std::atomic<bool>> alive = alive_;
  zoomLabel_->setText("Drawing...");
  // One drawing at a time; one asked for before it started is dropped for this one.
  pool_->clear();
  const double maxScale = maxScale_;
  // The settings are captured as copies because the members may change on the interface thread
  // meanwhile.
  pool_->start([this, number, svg, fit, scale, box, alive, maxScale]() mutable {
    QString error;
    QImage image = RenderSvg(*svg, fit, box, scale, &error, maxScale);
    if (!image.isNull()) image = OverCheckerboard(image);
    if (!*alive) return;
    // Widgets and pixmaps belong to the interface thread, so the result is queued there through
    // qApp, which doesn't depend on the view's lifetime.
    QMetaObject::invokeMethod(qApp, [this, number, image, scale, error, alive] {
      // Only the latest drawing asked for is shown, and only while the view exists.
      if (!*alive || number != pending_) return;
      done_ = number;
      rendered_ = image;
      // Keeps the scale a fit arrived at, so the next zoom starts from what is on screen: fitted
      // at 0.5, "+" gives 0.75.
      scale_ = scale;
      canvas_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
      canvas_->setText(image.isNull() ? error : QString());
      zoomLabel_->setText(QString("%1%").arg(std::lround(scale * 100)));
    });
  });
}

void SvgView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (dirty_) Render();
}

void SvgView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fit_ && (svg_ || makeSvg_)) resizeTimer_->start();
}

bool SvgView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      // The two factors are inverses, so a step in and a step out return to the same scale, unless
      // a bound cut one short.
      Zoom(wheel->angleDelta().y() > 0 ? 1.25 : 1 / 1.25);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvan::ui
