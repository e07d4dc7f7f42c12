// File -> Recent: the sound files chosen last, newest first, remembered from one run to the next
// under a key of their own. Choosing one emits chosen with its path.
#pragma once

#include <QObject>
#include <QStringList>

class QMenu;
class QSettings;

class RecentFiles : public QObject {
  Q_OBJECT

public:
  static constexpr int most = 10;

  // Fills menu (which the window owns) with the entries; parent owns this object.
  RecentFiles(QMenu *menu, QObject *parent);

  void load(const QSettings &settings);
  void save(QSettings &settings) const;
  // Puts path (absolute) first, once.
  void add(const QString &path);
  void remove(const QString &path);
  QStringList files() const { return list; }

signals:
  void chosen(const QString &path);

private:
  void rebuild();

  QMenu *menu;
  QStringList list;
};
