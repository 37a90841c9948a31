// Draws the program icon (a blue tile with a stack of three white server
// slabs, each with a green light) at every size the window, the tray and the
// Windows executable use, and writes the PNG files and tvpanel.ico.
// Build target tv_make_icon; run it with the output folder as its argument.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cstdio>

static QImage Draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0, QColor(0x2b, 0x7d, 0xe0));
    tile.setColorAt(1, QColor(0x0d, 0x3f, 0x8f));
    QPainterPath tilePath;
    tilePath.addRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    painter.fillPath(tilePath, tile);

    // Three slabs, the top one narrower: a small tower of servers.
    const QRectF slabs[] = {QRectF(68, 44, 120, 44), QRectF(48, 104, 160, 44), QRectF(48, 164, 160, 44)};
    for (const QRectF& slab : slabs) {
        QPainterPath path;
        path.addRoundedRect(slab, 12, 12);
        painter.fillPath(path, QColor(0xf4, 0xf7, 0xfb));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2e, 0xcc, 0x71));
        painter.drawEllipse(QPointF(slab.left() + 24, slab.center().y()), 9, 9);
        painter.setBrush(QColor(0x9a, 0xab, 0xc4));
        painter.drawRoundedRect(QRectF(slab.left() + 46, slab.center().y() - 4, slab.width() - 70, 8), 4, 4);
    }
    painter.end();
    return image;
}

static QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An .ico whose entries are PNG images (Windows Vista and later read them).
static QByteArray Ico(const QList<int>& sizes) {
    QList<QByteArray> images;
    for (int size : sizes) images.append(Png(Draw(size)));
    QByteArray ico;
    auto put16 = [&ico](quint16 v) { ico.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) { put16(quint16(v & 0xffff)); put16(quint16(v >> 16)); };
    put16(0);
    put16(1);
    put16(quint16(sizes.size()));
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        ico.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));
        ico.append(char(0)).append(char(0));
        put16(1);
        put16(32);
        put32(quint32(images[i].size()));
        put32(offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images) ico.append(image);
    return ico;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tv_make_icon OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        if (!Draw(size).save(folder + QStringLiteral("/tvpanel-%1.png").arg(size))) return 1;
    QFile ico(folder + QStringLiteral("/tvpanel.ico"));
    if (!ico.open(QIODevice::WriteOnly)) return 1;
    ico.write(Ico({16, 24, 32, 48, 64, 256}));
    return 0;
}
