// toolicons.h - the pictures of the main toolbar's buttons, one per button key, drawn by
// the program itself so that they look the same on every desktop.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

QIcon toolIcon(const QString& key);
// The program's picture (About box, window icons).
QPixmap programPicture();
QIcon programIcon();
