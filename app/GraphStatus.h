// The status bar's words for the graph on show: how many triples were counted, how many points
// (the distinct triples, one point each on the graph), the highest count, and the colour scale.
#pragma once

#include <QString>

#include "GraphScene.h"

QString describeGraph(const MapSummary &summary, ColourBy colourBy);
