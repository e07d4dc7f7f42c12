// The logarithmic colour scale: a triple's count placed on the red-to-cyan scale by its
// logarithm, so that a map whose highest count dwarfs the rest (silence usually does) still
// tells rare, common and very common triples apart.
//
// Beside the count scale, never instead of it: SoundMap::genColor keeps colouring by count, and
// the graph recolours by logarithm only when asked to.
#pragma once

// The position of `count` on the logarithmic scale of a map whose highest count is `maxCount`:
// ln(count) / ln(maxCount), so a triple seen once sits at 0 (red) and the most frequent at 1
// (cyan). Counts below 1 sit at 0, counts at or above maxCount at 1; a map whose highest count
// is 1 has every triple at 1, as on the count scale.
float LogScalePosition(int count, int maxCount);

// The colour of `count` on the logarithmic scale: ColorScaleRGB(0xFF0000, 0x00FFFF, position).
unsigned int LogScaleColor(int count, int maxCount);
