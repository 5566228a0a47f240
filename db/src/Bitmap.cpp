/*
 * Serializes a BMP file field by field, so struct padding cannot shift the headers, and asks the
 * callback for each pixel's colour.
 */
#include "Bitmap.h"

#include <QDataStream>
#include <QIODevice>

namespace db {

QByteArray bitmap24(int width, int height, const std::function<Rgb(int x, int y)>& pixel) {
    constexpr quint32 fileHeaderSize = 14;
    constexpr quint32 infoHeaderSize = 40;
    // For width 5, 15 bytes of pixels become (15 + 3) & ~3 = 16, one byte of padding. With height
    // 2 the image takes 32 bytes and the file 54 + 32 = 86.
    const quint32 rowSize = (quint32(width) * 3 + 3) & ~3u; // rows are padded to 4 bytes
    const quint32 imageSize = rowSize * quint32(height);

    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    // BMP numbers are little-endian, while QDataStream defaults to big-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    // BITMAPFILEHEADER
    out << quint8('B') << quint8('M') << fileHeaderSize + infoHeaderSize + imageSize << quint16(0)
        << quint16(0) << fileHeaderSize + infoHeaderSize;
    // BITMAPINFOHEADER: 24 bits per pixel, no compression, 72 dpi
    out << infoHeaderSize << qint32(width) << qint32(height) << quint16(1) << quint16(24)
        << quint32(0) << imageSize << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    // Pixel rows bottom-up, each pixel blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            out << c.blue << c.green << c.red;
        }
        for (quint32 pad = quint32(width) * 3; pad < rowSize; ++pad)
            out << quint8(0);
    }
    return file;
}

} // namespace db
