#pragma once
// The bar grid drawn the straightforward way: every step of the paint, in its
// order, with QPainter on a fresh picture. Slow (tens of milliseconds for
// 8 x 8 heads); it is the measure the fast GridRenderer is held to, pixel for
// pixel.

#include <QImage>

#include "display/grid_scene.h"

namespace veltra {

// Draws scene into image, which becomes scene.width x scene.height times the
// device pixel ratio, RGB32.
void RenderGridReference(const GridScene& scene, QImage& image, double ratio = 1.0);

}  // namespace veltra
