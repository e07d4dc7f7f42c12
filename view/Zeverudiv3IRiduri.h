// Zeverudiv3IRiduri: the recurrence graph, every coloured point of a SoundMap drawn as one GL
// point inside Renderer's turnable, zoomable camera.
//
// Beyond turning by dragging, the graph can be explored: the mouse wheel moves the camera nearer
// or farther in whole steps of the zoom slider (1 to 8 units), Home and a double-click return to
// the starting camera, the preset views look along the diagonal or an axis, the arrow keys turn
// and + and - move the camera in steps finer than the slider's, hovering a point tells its facts,
// and the options (axes, point size, colour scale, depth cue) and the legend change what is
// drawn. The points are drawn from arrays prepared once per map (GraphScene); while the camera is
// being moved by hand a map of many points is drawn as a representative subset, and the whole
// map again once the camera has stopped.
//
// Over the map the graph can show a trail, the triples of the sound heard last (GraphTrail). A
// trail changes many times a second while the map behind it stays, so the map is then drawn once
// into an offscreen colour and depth image of its own, kept until the camera, the size, the map
// or the options change; each trail frame copies that image into the widget's framebuffer and
// draws the trail over it, depth-tested against the map's points, and the legend over both.
// Without a trail the graph draws as it always has, straight into the widget's framebuffer.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QBasicTimer>
#include <QImage>

#include "GraphLegend.h"
#include "GraphScene.h"
#include "Renderer.h"
#include "SoundMap.h"
#include "Trail.h"

class QKeyEvent;
class QOpenGLFramebufferObject;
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
  // One of the preset views (GraphCamera::along), at the distance the camera is at.
  void viewAlong(GraphCamera::Along line);

  // The keyboard's steps, finer than the zoom slider's whole units: arrows turn by this many
  // sixteenths of a degree (Left and Right about y, Up and Down about x, with Shift Left and Right
  // about z), + and - move the camera by this many units.
  static constexpr int keyTurn = 5 * 16;
  static constexpr float keyZoom = 0.25f;

  // The colour legend in the graph's top right corner, over the points: on or off, and its
  // caption (the file shown, and whatever else tells what the graph is of).
  bool legendShown() const { return legendShown_; }
  void setLegendShown(bool shown);
  QString caption() const { return caption_; }
  void setCaption(const QString &caption);
  // What the legend tells right now (no highest count while no map is shown).
  LegendFacts legendFacts() const;

  // The facts of the point drawn nearest `pos` (widget pixels) within a few pixels, the front-most
  // if several: its three samples and its count; empty where there is none. Hovering or clicking
  // the graph shows them as a tool tip.
  QString pointFactsAt(const QPoint &pos);
  // How far from the mouse, in pixels, a point is still taken as the one meant.
  static constexpr float pickRadius = 4.0f;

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

  // The trail shown over the map (newest last), and a frame asked for at once; clearTrail()
  // shows none, and lets go of the kept image of the map.
  void setTrail(std::vector<trail::TrailPoint> points);
  void clearTrail();
  const std::vector<trail::TrailPoint> &trailPoints() const { return trail_; }
  // Whether trail frames are drawn over a kept image of the map (the default), or over the whole
  // map drawn again each frame: the same picture, at very different costs for a large map.
  bool keepsMapImage() const { return keepMapImage_; }
  void setKeepMapImage(bool keep);
  // How many times the map has been drawn into its kept image since the widget was made: the
  // image is drawn again only when what it shows has changed.
  int mapImageDraws() const { return mapImageDraws_; }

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
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void timerEvent(QTimerEvent *event) override;

private:
  void moved();
  // Moves the camera to any distance within the slider's range, and tells the slider its
  // nearest step.
  void zoomBy(float units);
  void showFactsAt(const QPoint &pos);
  bool mapChanged() const;
  // Draws the map into the kept image when what it shows changed, then copies it (colour and
  // depth) into the widget's framebuffer. False when no such image can be made.
  bool drawFromKeptImage(const GraphScene &scene);
  void releaseKeptImage();

  // The points of the last frame, shared with the map they came from. Holding them keeps their
  // storage alive, so no later map can reuse its address unnoticed, and any change to the map's
  // points (which then detach from this copy) shows as a new container.
  QVector<QList<double> > drawnPoints;
  GraphScene scene_;
  GraphOptions options_;
  // What the last frame was drawn with, beyond the camera.
  GraphOptions drawnOptions;
  bool drawnMoving = false;
  bool legendShown_ = true;
  QString caption_;
  LegendFacts drawnLegend;   // what the legend of the last frame told
  QImage legendImage;        // drawnLegend painted
  std::vector<trail::TrailPoint> trail_;
  bool keepMapImage_ = true;
  // The kept image of the map and what it was drawn with; its points are held as drawnPoints
  // are, so no later map can take their place unnoticed.
  std::unique_ptr<QOpenGLFramebufferObject> kept_;
  GraphCamera keptCamera;
  GraphOptions keptOptions;
  QVector<QList<double> > keptPoints;
  bool keptValid = false;
  int mapImageDraws_ = 0;
  QBasicTimer settle; // runs while the camera counts as moving
  int wheelAngle = 0; // eighths of a degree of wheel turn not yet made into a step
};
