// Zeverudiv3IRiduri: the recurrence graph, every coloured point of a SoundMap drawn as one GL
// point inside Renderer's turnable, zoomable camera.
//
// Beyond turning by dragging, the graph can be explored: the mouse wheel moves the camera nearer
// or farther in whole steps of the zoom slider (1 to 8 units), Home and a double-click return to
// the starting camera, and the options (axes, point size, colour scale, depth cue) change what is
// drawn. The points are drawn from arrays prepared once per map (GraphScene); while the camera is
// being moved by hand a map of many points is drawn as a representative subset, and the whole
// map again once the camera has stopped.
#pragma once

#include <functional>

#include <QBasicTimer>

#include "GraphScene.h"
#include "Renderer.h"
#include "SoundMap.h"

class QKeyEvent;
class QWheelEvent;

class Zeverudiv3IRiduri : public Renderer {
public:
  explicit Zeverudiv3IRiduri(QWidget *parent = nullptr);
  ~Zeverudiv3IRiduri() override;

  // The map on show. The main window assigns each finished map here; the next timer-driven
  // repaint draws it, or an update() asked for at once. Only its points (and, for the
  // logarithmic scale, the counts its order names) are read.
  SoundMap soundMap;

  // The camera distance the view starts at, and the range the wheel moves it in: the zoom
  // slider's, whose farthest step still shows the whole cube.
  static constexpr float startDistance = -3.0f;
  static constexpr int nearestStep = -1;
  static constexpr int farthestStep = -8;

  GraphOptions options() const { return options_; }
  void setOptions(const GraphOptions &options);

  // Back to the starting camera: no turn, distance 3.
  void resetView();

  // Called with the new camera distance whenever the view itself moves the camera nearer or
  // farther (the wheel, a reset), so that a zoom control can follow.
  std::function<void(int)> onZoomStep;

  // The scene as the next frame draws it, prepared from soundMap if that changed meanwhile: what
  // an image of the graph is made from.
  const GraphScene &scene();
  // Takes a scene prepared elsewhere (the map builder's worker) from soundMap's very points, so
  // that the next frame need not prepare it; one prepared from other points is left alone.
  void adoptScene(GraphScene &&prepared);
  // Lets go of the points the last frame was drawn from (and of the scene made of them); the
  // next frame prepares afresh. For an owner that wants the last hold on an old map to be its
  // own, to free it elsewhere.
  void forgetDrawn();
  // Gives the graph a map to show, the one way the window does: the map (copies share its data),
  // the scene the builder prepared from its points when there is one, and a frame asked for at
  // once rather than at the next timer tick.
  void setSoundMap(const SoundMap &map, GraphScene *prepared = nullptr);
  // Hands back the map on show and lets go of the points drawn from it, leaving the graph
  // empty: the caller then holds the last hold on the old map and may free it elsewhere.
  SoundMap takeSoundMap();

  // Whether the camera is being moved by hand right now (frames then draw the subset).
  bool isMoving() const { return settle.isActive(); }

  // How long after the last move by hand the camera counts as stopped.
  static constexpr int settleMs = 250;

protected:
  void draw() override;
  void init() override;
  // A map other than the one last drawn (assigned, or its points changed in place), other
  // options, or the camera starting or stopping to move.
  bool sceneChanged() const override;
  void hideEvent(QHideEvent *event) override;

  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void timerEvent(QTimerEvent *event) override;

private:
  void moved();
  bool mapChanged() const;

  // The points of the last frame, shared with the map they came from. Holding them keeps their
  // storage alive, so no later map can reuse its address unnoticed, and any change to the map's
  // points (which then detach from this copy) shows as a new container.
  QVector<QList<double> > drawnPoints;
  GraphScene scene_;
  GraphOptions options_;
  // What the last frame was drawn with, beyond the camera.
  GraphOptions drawnOptions;
  bool drawnMoving = false;
  QBasicTimer settle; // runs while the camera counts as moving
  int wheelAngle = 0; // eighths of a degree of wheel turn not yet made into a step
};
