// korvan: the desktop window.

#include <QApplication>
#include <QStringList>

#include "swf/SwfDocument.h"
#include "ui/MainWindow.h"
#include "ui/qt/QtPlatform.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("KORVAN");
  korvan::SwfDocument document;
  korvan::ui::QtPlatform window;
  korvan::ui::MainWindow logic(window, document);
  window.Attach(&logic);
  window.show();
  // The whole command line after the program's name is the path of a movie to open.
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  logic.Start(arguments.join(' ').toStdString());
  return QApplication::exec();
}
