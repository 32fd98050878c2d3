#pragma once

#include <QImage>
#include <QStackedWidget>

#include <vector>

#include "ui/Preview.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

#include <functional>

namespace korvan::ui {

// Shows a Preview: a note, a monospaced read-only text, or a picture at its size over a checkerboard.
class PreviewPane : public QStackedWidget {
 public:
  explicit PreviewPane(QWidget* parent);

  void Show(const Preview& preview);
  // While held, nothing more is made from the document: Play is grayed and a drawing not yet written waits.
  void Hold(bool held);
  // Called with the ratio a morph shape's slider was moved to.
  void OnRatio(std::function<void(int)> onRatio);
  class SvgView* vector() const { return vector_; }

  // What is on show, for tests: the text of a text or sound preview, the picture of an image preview.
  QString ShownText() const;
  const QImage& ShownImage() const { return image_; }

 private:
  QLabel* note_;
  QPlainTextEdit* text_;
  QWidget* sound_;
  QPlainTextEdit* soundText_;
  QPushButton* play_;
  std::function<bool(std::vector<uint8_t>&, std::string&)> makeWav_;
  bool playable_ = false;  // makeWav_ may be asked (it is set and has not failed)
  bool held_ = false;
  QScrollArea* scroll_;
  QLabel* picture_;
  class SvgView* vector_;
  QImage image_;
};

// The picture of an image preview: its pixels, or the PNG or GIF it carries decoded; null when neither.
QImage PreviewImage(const Preview& preview);
// A picture drawn over a grey and white checkerboard, which shows through where it is transparent.
QImage OverCheckerboard(const QImage& image);

}  // namespace korvan::ui
