// File -> Save selection as...: asks where and in which encoding, then saves the current part of
// the chosen file (a frame range and a channel choice; the whole file and all its channels until
// told otherwise) on a worker thread, with its progress and a Cancel button in the window's
// status bar and its result, or why it failed, there afterwards.
#pragma once

#include <functional>

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include "SaveWorker.h"

class QMainWindow;

class SaveSelection : public QObject
{
  Q_OBJECT

public:
  // window: its parent, where the dialogs and the status bar are; the action goes into its menus.
  explicit SaveSelection(QMainWindow *window);
  ~SaveSelection() override;

  // The menu entry ("actionsaveSelection").
  QAction *action() { return &saveAction; }
  // Where the file the action saves from is asked for when it is needed (the window's chosen
  // file; empty: nothing to save).
  void setSource(std::function<QString()> chosenFile) { sourceOf = std::move(chosenFile); }
  // The part saved: frames [from, to) (to -1: to the end) and the channel choice.
  void setPart(mus_long_t from, mus_long_t to, saving::ChannelChoice channel);
  // Asks for the name and the encoding, then saves (the action).
  void ask();
  // Saves the current part to out: the header type from out's extension, the encoding given
  // (-1: the source's). False when it could not start (the status bar says why); else the
  // outcome follows in finished().
  bool save(const QString &out, int encoding = -1, bool replace = false);
  bool isSaving() const { return worker.isRunning(); }
  // Cancels a running save (the Cancel button).
  void cancel() { worker.cancel(); }
  // What the last finished save did.
  const saving::SaveResult &result() const { return worker.result(); }

signals:
  void finished(bool ok);

private:
  void showProgress(int percent);
  void saveEnded();
  void tell(const QString &message);

  QMainWindow *window;
  QAction saveAction;
  QPushButton cancelButton;
  saving::SaveWorker worker;
  std::function<QString()> sourceOf;
  QString source;  // the file being saved from
  QString target;  // the name being written  // the name being written
  mus_long_t from = 0, to = -1;
  saving::ChannelChoice channel;
};
