// The trail drawn over the graph: the triples heard last, each at its point of the map, larger
// than the map's points and in colours the map's red-to-cyan scale never takes: white for the
// newest, fading through pink towards a dim magenta for the oldest. The one way trail points are
// drawn, by the graph widget and by images and videos of the graph alike.
#pragma once

#include <vector>

#include "GraphScene.h"
#include "Trail.h"

namespace GraphTrail {

// How many pixels wider than the map's points a trail point is drawn.
constexpr int extraSize = 2;

// The colour (0xRRGGBB) of a trail point of this age (0 newest, 1 oldest; held to 0..1). The
// map's colours, red to cyan and dimmed by the depth cue's fog, all have green equal to blue and
// red and green adding up to at most one full intensity; a trail colour has green below blue,
// or is white, whose red and green add up to two.
unsigned colourOf(float age);

// The trail points' size in pixels for these options, in an image drawn pixelScale times larger.
int pointSize(const GraphOptions &options, int pixelScale = 1);

// Issues the trail with the camera already applied, over whatever the framebuffer holds: oldest
// first, so the newest wins where points share a pixel; depth-tested as the map is (so what lies
// in front of a trail point hides it), without the depth cue's fog. Leaves point size 1 behind.
void draw(const std::vector<trail::TrailPoint> &points, const GraphOptions &options, int pixelScale = 1);

} // namespace GraphTrail
