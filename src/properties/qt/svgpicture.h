// svgpicture.h - a picture painted with QPainter written as an SVG drawing: paths, lines and
// text outlines become SVG paths in the picture's pixel coordinates, pictures embedded images.
// Clipping is kept as the clip's bounding rectangle (the chart clips to its plot area).
#pragma once

#include <QByteArray>
#include <QSize>
#include <functional>

class QPainter;

// Paints through `paint` onto a drawing of `size` pixels and gives the SVG document in `svg`
// (UTF-8); false when the drawing could not be started.
bool drawSvgPicture(QSize size, const std::function<void(QPainter&)>& paint, QByteArray& svg);
