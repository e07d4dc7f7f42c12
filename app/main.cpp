// Trivorn: one window that turns a sound file into a 3D recurrence graph.
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication a(argc, argv);
  MainWindow w;
  w.show();
  return a.exec();
}
