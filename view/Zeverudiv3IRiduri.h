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
};
