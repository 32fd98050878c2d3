/*
 * Turns a Preview into something to look at: Show picks one page of a widget stack by the
 * preview's kind and fills it, with the note page standing in when there is nothing to show or a
 * picture does not decode. Pictures pass from PreviewImage through OverCheckerboard into a label,
 * while drawings are handed on to the SvgView. The sound page writes a WAV file on demand and
 * leaves the playing to the system. Two flags decide whether Play answers: playable_, renewed by
 * each Show, and held_, which Hold sets and which outlasts a Show.
 */
#include "ui/qt/PreviewPane.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/qt/SvgView.h"

namespace korvan::ui {

QImage PreviewImage(const Preview& preview) {
  // Raw pixels are used only when their count is exactly width times height, so the copy below
  // cannot read past the vector. The product is taken in size_t, since two large ints could
  // overflow. A mismatch falls through to the encoded bytes.
  if (!preview.argb.empty() && preview.width > 0 && preview.height > 0 &&
      preview.argb.size() == static_cast<size_t>(preview.width) * static_cast<size_t>(preview.height)) {
    QImage image(preview.width, preview.height, QImage::Format_ARGB32);
    // Copied row by row through scanLine, so nothing here depends on how QImage spaces its rows in
    // memory.
    for (int y = 0; y < preview.height; ++y) {
      std::copy_n(preview.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(preview.width),
                  preview.width, reinterpret_cast<uint32_t*>(image.scanLine(y)));
    }
    return image;
  }
  QImage image;
  if (!preview.encoded.empty()) {
    // The length parameter is an int, hence the clamp to INT32_MAX. Bytes that do not decode leave
    // the image null, which Show tests for.
    image.loadFromData(preview.encoded.data(), static_cast<int>(std::min<size_t>(preview.encoded.size(), INT32_MAX)));
  }
  return image;
}

QImage OverCheckerboard(const QImage& image) {
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&out);
  const int cell = 8;
  for (int y = 0; y < out.height(); y += cell) {
    for (int x = 0; x < out.width(); x += cell) {
      // Cells whose column and row numbers add up to an even number are grey: the cell at (8, 0)
      // gives 1 + 0 and is white, the one at (8, 8) gives 1 + 1 and is grey.
      painter.fillRect(x, y, cell, cell, ((x / cell + y / cell) % 2) == 0 ? QColor(204, 204, 204) : Qt::white);
    }
  }
  painter.drawImage(0, 0, image);
  return out;
}

PreviewPane::PreviewPane(QWidget* parent) : QStackedWidget(parent) {
  note_ = new QLabel(this);
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  note_->setEnabled(false);
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  scroll_ = new QScrollArea(this);
  // Made without a parent because setWidget below gives the label to the scroll area, which then
  // owns it.
  picture_ = new QLabel;
  picture_->setAlignment(Qt::AlignCenter);
  scroll_->setWidget(picture_);
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignCenter);
  addWidget(note_);
  addWidget(text_);
  // A sound: its coding, and a button that hands it as a WAV file to the system's player.
  sound_ = new QWidget(this);
  auto* soundColumn = new QVBoxLayout(sound_);
  soundColumn->setContentsMargins(0, 0, 0, 0);
  soundText_ = new QPlainTextEdit(sound_);
  soundText_->setReadOnly(true);
  play_ = new QPushButton("Play", sound_);
  play_->setToolTip("Plays the sound in the system's player, as a WAV file");
  soundColumn->addWidget(soundText_, 1);
  soundColumn->addWidget(play_, 0, Qt::AlignLeft);
  connect(play_, &QPushButton::clicked, this, [this] {
    static QTemporaryDir folder;  // lives as long as the program, so the player can read the file
    std::vector<uint8_t> wav;
    std::string error;
    if (!makeWav_ || held_ || !folder.isValid()) return;
    if (!makeWav_(wav, error)) {
      soundText_->appendPlainText(QString::fromStdString("It cannot be played: " + error + "."));
      // A failed conversion is not tried again: Play stays grayed, even after Hold(false), until
      // the next Show sets playable_ anew.
      playable_ = false;
      play_->setEnabled(false);
      return;
    }
    static int count = 0;
    // Each press gets a new name (sound-1.wav, sound-2.wav), so a file that a player may still
    // have open is not overwritten.
    const QString path = QDir(folder.path()).filePath(QString("sound-%1.wav").arg(++count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size())) !=
            static_cast<qint64>(wav.size())) {
      return;
    }
    file.close();
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  });
  addWidget(sound_);
  vector_ = new SvgView(this);
  addWidget(scroll_);
  addWidget(vector_);
}

void PreviewPane::Hold(bool held) {
  held_ = held;
  // Releasing the hold must not enable Play for a preview that has no sound or whose sound has
  // failed.
  play_->setEnabled(playable_ && !held_);
  vector_->Hold(held);
}

void PreviewPane::OnRatio(std::function<void(int)> onRatio) { vector_->OnRatio(std::move(onRatio)); }

void PreviewPane::Show(const Preview& preview) {
  image_ = QImage();
  // Nothing of a previous movie is kept: its closures read a document that may be going away.
  if (preview.kind != Preview::Kind::kVector) vector_->Clear();
  // Replaced for every kind of preview, so the closure of an earlier sound is dropped even when a
  // text or a picture follows it.
  makeWav_ = preview.makeWav;
  playable_ = static_cast<bool>(makeWav_);
  picture_->clear();
  switch (preview.kind) {
    case Preview::Kind::kSound:
      soundText_->setPlainText(QString::fromUtf8(preview.text.data(), static_cast<qsizetype>(preview.text.size())));
      play_->setEnabled(playable_ && !held_);
      setCurrentWidget(sound_);
      return;
    case Preview::Kind::kText:
      text_->setPlainText(QString::fromUtf8(preview.text.data(), static_cast<qsizetype>(preview.text.size())));
      setCurrentWidget(text_);
      return;
    case Preview::Kind::kImage:
      image_ = PreviewImage(preview);
      if (!image_.isNull()) {
        picture_->setPixmap(QPixmap::fromImage(OverCheckerboard(image_)));
        picture_->setToolTip(QString("%1 x %2 px").arg(image_.width()).arg(image_.height()));
        setCurrentWidget(scroll_);
        return;
      }
      note_->setText("The picture cannot be decoded.");
      setCurrentWidget(note_);
      return;
    case Preview::Kind::kVector:
      vector_->Show(preview.makeSvg, preview.drawn, preview.morph, preview.ratio, preview.keepView);
      setCurrentWidget(vector_);
      return;
    case Preview::Kind::kNone:
      break;
  }
  // For this kind the preview's text, if it has one, is the reason shown in place of a picture.
  note_->setText(preview.text.empty() ? QString("No preview") : QString::fromStdString(preview.text));
  setCurrentWidget(note_);
}

// Goes by the page on show, since the hidden pages keep their old text. A picture or a drawing
// gives an empty string.
QString PreviewPane::ShownText() const {
  if (currentWidget() == text_) return text_->toPlainText();
  if (currentWidget() == sound_) return soundText_->toPlainText();
  if (currentWidget() == note_) return note_->text();
  return QString();
}

}  // namespace korvan::ui
