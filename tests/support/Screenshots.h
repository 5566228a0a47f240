// Pictures of windows as a test drew them, for people to look at: saved only when the
// environment variable QUENDAL_SCREENSHOTS names a folder. The window's title, which the
// desktop draws and grab() leaves out, is drawn in a strip above the window's contents.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

inline void SaveScreenshot(QWidget& widget, const char* name) {
    const QString folder = qEnvironmentVariable("QUENDAL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    const QPixmap contents = widget.grab();
    const int strip = QFontMetrics(widget.font()).height() + 8;
    QPixmap shot(contents.width(), contents.height() + strip);
    shot.fill(widget.palette().color(QPalette::Mid));
    QPainter painter(&shot);
    painter.setPen(widget.palette().color(QPalette::BrightText));
    painter.drawText(QRect(8, 0, shot.width() - 16, strip), Qt::AlignVCenter,
                     widget.windowTitle());
    painter.drawPixmap(0, strip, contents);
    painter.end();
    QDir().mkpath(folder);
    shot.save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}
