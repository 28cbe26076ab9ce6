// svgpicture.h - a picture painted with QPainter written as an SVG drawing: paths, lines and
// text outlines become SVG paths in the picture's pixel coordinates, pictures embedded images.
// Clipping is kept as the clip's bounding rectangle (the chart clips to its plot area).
#pragma once

#include <QSize>
#include <QString>
#include <functional>

class QPainter;

// Paints through `paint` onto a drawing of `size` pixels and writes it to `path`; empty on
// success, else the failure's description.
QString writeSvgPicture(const QString& path, QSize size, const std::function<void(QPainter&)>& paint);
