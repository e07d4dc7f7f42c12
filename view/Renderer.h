// Renderer: the OpenGL widget every 3D view is built on.
//
// It owns the GL set-up (fixed-function pipeline, depth test, the graph's 45 degree perspective),
// the camera (a distance along z and three angles the user changes by dragging) and the frame
// timer, and calls the subclass's draw() once the camera is applied. Angles are kept in
// sixteenths of a degree, a full turn being 5760.
//
// The camera is changed only through its setters, and each setter that changes it asks for a
// frame itself; writing what is already there asks for none. A tick of the frame timer repaints
// only when something the view shows has changed since the last frame without asking (the
// subclass's scene, sceneChanged()). Otherwise the last frame stays on screen: a QOpenGLWidget
// keeps its framebuffer, and exposing or resizing the view repaints it anyway. A view of millions
// of points then costs nothing while it is left alone.
#pragma once

#include <QOpenGLWidget>
#include <QPoint>
#include <QSize>

#include "GraphScene.h"

class QHideEvent;
class QMouseEvent;

class Renderer : public QOpenGLWidget {
  Q_OBJECT

public:
  explicit Renderer(QWidget *parent = nullptr);
  ~Renderer() override;

  // Adds a repaint timer ticking fps times a second; fps 0 adds none. Timers added earlier keep
  // running: each call only adds.
  void setFPS(float fps);

  // A GL widget has no size of its own to ask for; without these a view placed among other
  // widgets would be squeezed to a strip.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

  // Brings an angle in sixteenths of a degree into 0..5760 the way repeatedly adding or
  // subtracting a full turn would: -1 gives 5759, 5760 stays 5760, 5761 gives 1, -5760 gives 0.
  static int normalizeAngle(long long angle);

  // The camera as it stands, to draw the same view elsewhere (an image of the graph).
  GraphCamera camera() const;

  float zTranslation() const { return zTranslation_; } // camera distance along z
  int xRotation() const { return xRotation_; }         // sixteenths of a degree, 0..5760
  int yRotation() const { return yRotation_; }
  int zRotation() const { return zRotation_; }
  float spinAngle() const { return spinAngle_; }       // degrees of a last turn about (1, 1, 1)
  // When false, paintGL leaves the model-view matrix and the clear colour alone.
  bool applyTransform() const { return applyTransform_; }
  QPoint lastPos() const { return lastPos_; }          // mouse position at the last press or move

  // The camera distance, as a zoom control sets it. Emits nothing: zoomChanged tells of the
  // view's own moves.
  void setZTranslation(float distance);
  void setSpinAngle(float degrees);
  void setApplyTransform(bool apply);

signals:
  void xRotationChanged(int angle);
  void yRotationChanged(int angle);
  void zRotationChanged(int angle);
  void clicked(QMouseEvent *event);
  void doubleClicked(QMouseEvent *event);
  // The view itself moved the camera to this distance (the wheel, a reset), so that a zoom
  // control can follow.
  void zoomChanged(int distance);

private slots:
  // Reached from the frame timers: asks for a repaint when the view has changed since the last
  // frame, never paints at once.
  void repaint();

public slots:
  void setXRotation(int angle);
  void setYRotation(int angle);
  void setZRotation(int angle);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

  // The scene, issued with the camera applied and the context current.
  virtual void draw() = 0;
  // Called at the end of each initializeGL, with the context current.
  virtual void init() = 0;
  // Whether what draw() issues has changed since the last frame; the frame timer repaints when
  // it has. The base draws nothing of its own: false.
  virtual bool sceneChanged() const;

  void hideEvent(QHideEvent *event) override;

private:
  // The camera, in the order the widget keeps it.
  float spinAngle_ = 0.0f;
  bool applyTransform_ = true;
  float zTranslation_ = -6.0f;
  QPoint lastPos_{0, 0};
  int xRotation_ = 0;
  int yRotation_ = 0;
  int zRotation_ = 0;

  // Whether the last frame drawn is on screen; false before the first and once hidden.
  bool frameShown = false;
};
