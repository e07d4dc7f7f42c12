// Listening: the window's live input.
//
//   File > Listen (Ctrl+I)   the graph shows the map of the last W seconds heard from the input,
//                            kept up to date as it is heard, with the trail of the newest moments
//                            and the time strip scrolling; the tool bar's button after Loop
//   File > Record (Ctrl+R)   while listening: what is heard goes to a new WAVE file (24-bit) named
//                            by date and time in the recordings folder; the next button
//   File > Input             the capture device: ALSA's default or any device it lists
//   File > Recordings folder...
//   File > Recording format  WAVE 24-bit (at first), WAVE 16-bit, WAVE 32-bit float, AIFF 24-bit,
//                            CAF 32-bit float
//   View > Window            W: 1 to 60 s (5 s at first)
// The status bar tells the device, the input's level (peak, dBFS), frames lost (overruns) and the
// recording's length and folder; a device or server that goes away ends listening with a message.
// Each choice is remembered. The channel and delay of the View menu apply as to a file's map.
#pragma once

#include <QObject>
#include <QString>

#include "Listener.h"
#include "SoundPart.h"

class QAction;
class QActionGroup;
class QLabel;
class QMainWindow;
class QMenu;
class QSettings;
class QStatusBar;
class QToolBar;
class TimeStrip;
class Zeverudiv3IRiduri;

class Listening : public QObject {
  Q_OBJECT

public:
  // Adds its actions to fileMenu (before `before`) and to toolBar (after `after`), Window to the
  // end of viewMenu, and its status to statusBar.
  Listening(QMainWindow *window, QMenu *fileMenu, QAction *before, QToolBar *toolBar, QAction *after,
            QMenu *viewMenu, QStatusBar *statusBar, TimeStrip *strip, Zeverudiv3IRiduri *graph);
  ~Listening() override;

  QAction *listenAction() const { return listen_; }
  QAction *recordAction() const { return record_; }
  bool isListening() const { return listener_.isListening(); }

  // The channel and delay the live map is counted with, and the trail's length (0: none).
  void setPart(const mapper::SoundPart &part);
  void setTrailMs(int ms);

  // Starts or stops listening, as the action does.
  void start();
  void stop();

  // The recordings' folder.
  QString folder() const { return folder_; }
  void setFolder(const QString &folder);
  double windowSeconds() const { return windowSeconds_; }

  void load(const QSettings &settings);
  void save(QSettings &settings) const;

  static const std::vector<int> &windowChoices();
  // The recording formats File > Recording format offers, the first the default.
  struct Format {
    const char *name;
    const char *key; // as remembered
    int headerType, sampleType;
  };
  static const std::vector<Format> &formats();

signals:
  // Listening began (the window lets go of its file's map) or ended (it shows the file again).
  void started();
  void stopped();
  // Something to tell in the status bar.
  void news(const QString &message);

private:
  void toggled(bool on);
  void recordToggled(bool on);
  void show();
  void ended(const QString &message);
  void fillInputs();
  void chooseFolder();
  live::ListenerSettings settings() const;
  QString statusText(const live::ListenerUpdate &u) const;

  QMainWindow *window_;
  TimeStrip *strip_;
  Zeverudiv3IRiduri *graph_;
  live::Listener listener_;
  live::ListenerUpdate update_;
  QAction *listen_, *record_, *folderAction_;
  QMenu *inputMenu_;
  QActionGroup *inputGroup_;
  QActionGroup *windowGroup_;
  QActionGroup *formatGroup_;
  int format_ = 0; // an index into formats()
  QLabel *status_;
  QString device_;     // empty: the default
  QString folder_;
  double windowSeconds_ = 5.0;
  mapper::SoundPart part_;
  int trailMs_ = 100;
  bool showing_ = false;
};
