// Uncompressed 24-bit Windows bitmaps (BMP files), written without any imaging library.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace db {

struct Rgb {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
};

// The complete file: headers and pixel rows; pixel(x, y) is asked with y = 0 at the top.
QByteArray bitmap24(int width, int height, const std::function<Rgb(int x, int y)>& pixel);

} // namespace db
