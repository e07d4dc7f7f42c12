// Renderer: the OpenGL widget every 3D view is built on.
//
// It owns the GL set-up (fixed-function pipeline, depth test, 45 degree perspective), the camera
// (a distance along z and three angles the user changes by dragging) and the frame timer, and
// calls the subclass's draw() once the camera is applied. Angles are kept in sixteenths of a
// degree, a full turn being 5760.
//
// A tick of the frame timer repaints only when something the view shows has changed since the
// last frame: the camera (the three angles, zTranslation, spinAngle, applyTransform), the size,
// or the scene (sceneChanged()). The camera members stay plain and writable, so the tick compares
// them with what the last frame was drawn with. Otherwise the last frame stays on screen: a
// QOpenGLWidget keeps its framebuffer, and exposing or resizing the view repaints it anyway. A
// view of millions of points then costs nothing while it is left alone.
#pragma once

#include <QOpenGLWidget>
#include <QPoint>
#include <QSize>

#include "GraphScene.h"
#include "OpenGL.h"

class QHideEvent;
class QMouseEvent;

class Renderer : public QOpenGLWidget, public OpenGL {
  Q_OBJECT

public:
  explicit Renderer(QWidget *parent = nullptr);
  ~Renderer() override;

  // Adds a repaint timer ticking fps times a second; fps 0 adds a timer that never starts.
  // Timers added earlier keep running: each call only adds.
  void setFPS(float fps);
  // The default frame rate, 15 a second.
  void _init();

  // A GL widget has no size of its own to ask for; without these a view placed among other
  // widgets would be squeezed to a strip.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

  // Multiplies the current matrix by a perspective frustum (fovy in degrees).
  static void perspectiveGL(double fovy, double aspect, double zNear, double zFar);

  // Brings an angle in sixteenths of a degree into 0..5760 the way repeatedly adding or
  // subtracting a full turn would: -1 gives 5759, 5760 stays 5760, 5761 gives 1, -5760 gives 0.
  static int normalizeAngle(long long angle);

  // The camera as it stands, to draw the same view elsewhere (an image of the graph).
  GraphCamera camera() const;

  // Sets the camera distance and asks for a frame when it changed: how the zoom slider moves
  // the camera, without waiting for the frame timer to notice.
  void setZTranslation(float distance);

  // The camera, in the order the widget keeps it. The main window moves zTranslation through
  // setZTranslation; nothing in the program changes spinAngle or applyTransform. A value written
  // here directly is drawn at the next tick of the frame timer, which compares the camera with
  // the last frame's.
  float spinAngle;      // degrees of a last turn about (1, 1, 1)
  bool applyTransform;  // when false, paintGL leaves the model-view matrix and the clear colour alone
  float zTranslation;   // camera distance along z
  QPoint lastPos;       // mouse position at the last press or move
  int xRotation;        // sixteenths of a degree, 0..5760
  int yRotation;
  int zRotation;

signals:
  void xRotationChanged(int angle);
  void yRotationChanged(int angle);
  void zRotationChanged(int angle);
  void clicked(QMouseEvent *event);
  void doubleClicked(QMouseEvent *event);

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
  // The camera and size the last frame was drawn with.
  struct Frame {
    bool drawn = false; // false: no frame yet, or it is no longer on screen
    GraphCamera camera;
    bool applyTransform = true;
    QSize size;
  };
  Frame currentFrame() const;
  bool frameOutdated() const;

  Frame lastFrame;
};
