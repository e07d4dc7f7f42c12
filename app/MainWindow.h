// MainWindow: the one window of Trivorn. It walks the folder tree, lists the sound files of the
// current folder, opens the chosen one, shows its header facts and hands its recurrence map to
// the graph; it drives the graph's camera distance from the zoom slider and remembers where the
// user was.
#pragma once

#include "DelaySuggester.h"
#include "GraphScene.h"
#include "MapBuilder.h"
#include "Player.h"
#include "SaveSelection.h"
#include "SoundMap.h"
#include "Transport.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QString>
#include <QThread>

#include <atomic>

class QLabel;
class PartChooser;
class QListWidgetItem;
class RecentFiles;
class QSettings;
class Ui_MainWindow;

class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  // startPath: a file or folder to open on instead of the remembered place (the command line,
  // a file manager's "Open with"): a folder is browsed; a file's folder is browsed and the file
  // chosen there. Empty: the remembered folder and file, as at every start.
  explicit MainWindow(QWidget *parent = nullptr, const QString &startPath = QString());
  ~MainWindow() override;

  // Writes a PNG of the graph as it is on show, `scale` times the graph's size (1 to 4, within
  // the largest image GL can draw). False, with *error set, when it cannot.
  bool saveGraphImage(const QString &path, int scale, QString *error);

  // File -> Save selection as...: the chosen file's part it saves (setPart; the whole file and
  // all channels until told otherwise) and its entry point (save), as the action uses them.
  SaveSelection &selectionSaver() { return saveSelection; }

  // The playback thread: opens the chosen file with a Player of its own, on its own thread, plays
  // it and closes it. The GUI thread gives it the path before it starts and reads its failure
  // after it has finished; while it runs, the two share only the window's PlayControl (stop,
  // seek, loop, and what is heard), every member of which is thread-safe.
  class ThreadPlay : public QThread {
  public:
    explicit ThreadPlay(PlayControl &control) : control(control) {}
    // Plays the file at path (as it was chosen) from its start; nothing when one is playing.
    void play(const QString &path);
    // Plays [range.from, range.to) of it from startFrame (within the range), to its end, or over
    // and over while the control says loop.
    void play(const QString &path, const PlayRange &range, qint64 startFrame);
    // Asks a running playback to end after its current block, and waits for the thread to end.
    void stopAndWait();

    // Why the last playback could not be heard (the audio output's message), or empty. Read on
    // the GUI thread once the thread has finished.
    QString failure() const { return why; }

  protected:
    void run() override;

  private:
    QString path;     // written before start(), read by run()
    PlayRange range;  // the same
    QString why;      // written by run(), read after the thread has finished
    PlayControl &control;  // the one thing both threads touch
  };

private slots:
  // Bound by name (connectSlotsByName): "on_", the object name, "_", the signal.
  void on_actionplay_triggered();
  void on_zoom_valueChanged(int value);
  void on_fileList_currentTextChanged(const QString &fn);
  // One activation (a double-click, or Return on the chosen entry) enters one folder.
  void on_dirList_itemActivated(QListWidgetItem *item);
  void on_actionabout_triggered();
  // View > All sound files: lists every kind of sound file Trivorn reads, or only "*.wav" and
  // "*.aiff" again.
  void on_actionallSoundFiles_toggled(bool checked);
  // File -> "Save graph image...": asks for a file and a size, then saveGraphImage.
  void on_actionsaveImage_triggered();
  // File -> "Open...": a sound file anywhere, of the kinds the file list can show; its folder is
  // listed and the file chosen there, as when it is named at start.
  void on_actionopen_triggered();
  // File -> "Open folder...": a folder chosen or typed, then listed.
  void on_actionopenFolder_triggered();
  void on_actionquit_triggered();

public:
  // Lists path's folder and chooses path there (a file), or lists path (a folder): as at start.
  void openPath(const QString &path);

private:
  // Enters folder (when it can be listed) and lists it; no file is chosen there.
  void enterFolder(const QString &folder);
  // Relists the folder when the file system says it changed, keeping the chosen file chosen.
  void folderChanged();
  // Watches the folder being listed (and only it).
  void watchFolder();
  // "voice.wav — Trivorn", or "Trivorn" when no file is chosen.
  void updateTitle();
  // Lists the sub-folders of dir (and "..") and its "*.wav" and "*.aiff" files, or every sound
  // file Trivorn reads when View > All sound files is on.
  void updateFileDirList();
  // Makes the file list's entry of that name the current one, when it is listed, without the
  // change reaching on_fileList_currentTextChanged: nothing is opened.
  void markChosen(const QString &name);
  // Starts building the map of the file at path on the map builder's worker thread, which opens
  // it: its info text comes when it is open (mapOpened), the graph gets the map when it is
  // finished (mapReady).
  void readSound(const QString &path);
  // The builder's news about the current choice.
  void mapOpened(const QString &path, const QString &info);
  void mapProgress(int percent);
  void mapReady(const MapBuilder::Result &result);
  void mapFailed(const QString &path, const QString &message);
  // Makes map the one the graph shows, its summary the status bar's; the map it held before is
  // freed on the builder's freeing thread. `prepared`, when given, is the builder's scene of the
  // map, which the graph takes over.
  void showMap(const SoundMap &map, GraphScene *prepared = nullptr);
  // No file is current: the info, the graph and any build of an earlier choice are dropped,
  // and the status bar says why (message, when there is one).
  void forgetFile(const QString &message);
  // The graph's camera distance from the slider.
  void applyZoom();
  // The View menu's choices, as the graph and the status bar take them.
  GraphOptions chosenOptions() const;
  void applyViewOptions();
  // "file: points, distinct triples, highest count, colour scale" of the map on show.
  QString graphStatus() const;
  void showGraphStatus();
  // News of the map (progress, the finished map, the graph's account) for the status bar.
  void showMapNews(const QString &message);
  void loadViewSettings();
  void saveViewSettings();
  void loadSettings();
  void saveSettings();
  // The About page from the resource collection.
  QString about();
  // Starts the playback thread, as checking the play action does.
  void play();
  // Stops a running playback and waits for its thread to end.
  void stopPlayback();
  // Tells the user in the status bar why a playback was not heard (empty: nothing to tell).
  void showPlaybackFailure(const QString &message);

  // The part of the sound (PartChooser.h, and the time strip's selection): the map of the current
  // file counted again for it; what the status bar tells of it.
  mapper::SoundPart chosenPart() const;
  void rebuildPart();
  void selectRange(qint64 from, qint64 to);
  void suggestDelay();
  void applyTimeStrip(bool on);
  QString describePart(const MapBuilder::Result &result) const;

  Ui_MainWindow *ui;
  QString fileName;  // the chosen file-list entry: a bare name inside baseDir
  QString baseDir;   // the folder being listed; absolute once the user has walked
  QDir dir;          // the folder being listed: all entries not hidden, by name ignoring case
  QLabel *graphAccount;  // the status bar's permanent account of the graph on show
  QFileSystemWatcher folderWatch;  // the folder being listed, so that its lists follow it
  RecentFiles *recent;  // File -> Recent (owned through its parent, the window)
  QString failure;      // why the chosen file could not be read, for Play; empty when it could
  MapSummary shownSummary;  // what the map on the graph holds, for the status bar
  bool mapShown = false;
  QSettings *settings;  // from loadSettings to saveSettings
  PlayControl playControl; // what the playback thread and the window share (before threadPlay)
  ThreadPlay *threadPlay;  // the playback thread object (owned)
  Transport *transport = nullptr; // the playhead, the position, Loop and the trail (a child)
  QString playbackFailure;  // the failure the status bar shows, until the next playback
  MapBuilder mapBuilder;   // builds the chosen file's map on a worker thread of its own
  QString chosenPath;       // the current choice's path as it was chosen, empty when none
  bool fileOpened = false; // a file is chosen and has not failed to open: there is something to play
  PartChooser *partChooser = nullptr; // the View menu's part and room choices (a child)
  DelaySuggester delaySuggester;      // suggests a delay on a thread of its own
  qint64 rangeFrom = 0, rangeTo = -1; // the selection of the current file; -1: to its end
  int soundRate = 0;                  // the rate of the last file mapped
  QString shownPart;                  // how the map on show was counted, for the status bar
  // Last, so that it goes first: a save still running is cancelled while the window is whole.
  SaveSelection saveSelection{this};
};
