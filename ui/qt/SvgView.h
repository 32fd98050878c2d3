#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "svg/FrameSvg.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QThreadPool;
class QTimer;

namespace korvan::ui {

// An SVG document drawn by librsvg: at scale times its own size, or fitted into a box (fit, scale then
// ignored; the scale used is returned). A null image, with error set, when the document does not parse,
// has no size, or would be larger than 8192 pixels a side.
// maxScale bounds the scale whichever way it was chosen: a drawing drawn larger asks more of the renderer.
QImage RenderSvg(const std::string& svg, bool fit, QSize box, double& scale, QString* error, double maxScale = 64);

// Shows an SVG document fitted to the view or zoomed, drawn off the interface thread: a large drawing
// never stalls the window; the last one asked for is shown when it is ready. A slider below it picks a
// morph shape's ratio when the document is one.
class SvgView : public QWidget {
 public:
  explicit SvgView(QWidget* parent);
  ~SvgView() override;

  // keepView: the same item drawn again (another ratio): the zoom stays.
  // makeSvg writes the document when the view is shown (a drawing never shown is never written).
  // drawn, when given, is filled by makeSvg: what the drawing left out is shown under it, and it is never
  // zoomed so far that drawing it would pass the ceiling of drawing work.
  void Show(std::function<std::string()> makeSvg, std::shared_ptr<DrawingReport> drawn, bool morph, int ratio,
            bool keepView);
  // Forgets the drawing (the movie it came from may be going away).
  void Clear();
  // While held, a drawing not yet written is not written (its document is being read elsewhere); it is when
  // let go. A drawing written is still drawn again at another zoom.
  void Hold(bool held);
  // Called with the ratio (0 to 65535) the slider was moved to.
  void OnRatio(std::function<void(int)> onRatio) { onRatio_ = std::move(onRatio); }

  const QImage& Rendered() const { return rendered_; }
  bool Busy() const { return pending_ != done_ || dirty_; }
  QSlider* ratioSlider() const { return ratio_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Render();
  void Zoom(double factor);

  std::function<std::string()> makeSvg_;
  std::shared_ptr<DrawingReport> drawn_;
  std::shared_ptr<const std::string> svg_;
  double maxScale_ = 64;  // of the drawing shown, by its work
  QLabel* notes_;
  QThreadPool* pool_;
  bool fit_ = true;
  double scale_ = 1.0;
  QImage rendered_;
  int pending_ = 0;  // the number of the latest render asked for
  int done_ = 0;     // the number of the latest one shown
  bool dirty_ = false;  // a drawing waits for the view to be shown, or to be let go
  bool held_ = false;
  QScrollArea* scroll_;
  QLabel* canvas_;
  QPushButton* fitButton_;
  QLabel* zoomLabel_;
  QSlider* ratio_;
  QLabel* ratioLabel_;
  QTimer* resizeTimer_;
  std::function<void(int)> onRatio_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  QTimer* drawTimer_;
};

}  // namespace korvan::ui
