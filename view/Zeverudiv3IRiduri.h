// Zeverudiv3IRiduri: the recurrence graph, every coloured point of a SoundMap drawn as one GL
// point inside Renderer's turnable, zoomable camera.
#pragma once

#include "SoundMap.h"
#include "Renderer.h"

class Zeverudiv3IRiduri : public Renderer {
public:
  explicit Zeverudiv3IRiduri(QWidget *parent = nullptr);
  ~Zeverudiv3IRiduri() override;

  // The map on show. The main window assigns each finished map here; the next timer-driven
  // repaint draws it. Only its points are read.
  SoundMap soundMap;

protected:
  void draw() override;
  void init() override;
  // A map other than the one last drawn: assigned, or its points changed in place.
  bool sceneChanged() const override;
  void hideEvent(QHideEvent *event) override;

private:
  // The points of the last frame, shared with the map they came from. Holding them keeps their
  // storage alive, so no later map can reuse its address unnoticed, and any change to the map's
  // points (which then detach from this copy) shows as a new container.
  QVector<QList<double> > drawnPoints;
};
