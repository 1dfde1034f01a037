#include "common/ui/chart_render.h"

#include <QBuffer>
#include <QChart>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include "common/text_file.h"
#include "common/ui/cjk_font.h"

namespace sondrel {

namespace {

bool isSvg(const QString& path) {
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

// Draws the chart outside any view: a scene of its own holds it while it paints.
void paintChart(QChart* chart, QSize size, QPainter* painter) {
    QGraphicsScene scene;
    QGraphicsItem* parent = chart->parentItem();
    QGraphicsScene* previous = chart->scene();
    if (previous != nullptr)
        previous->removeItem(chart);
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    // The legend and the axes lay themselves out on posted events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scene.render(painter, QRectF(QPointF(0, 0), size), scene.sceneRect());
    scene.removeItem(chart);
    if (previous != nullptr) {
        previous->addItem(chart);
        chart->setParentItem(parent);
    }
}

QByteArray svgBytes(QChart* chart, QSize size) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(chart->title());
    QPainter painter(&svg);
    paintChart(chart, size, &painter);
    painter.end();
    return buffer.data();
}

QByteArray pngBytes(QChart* chart, QSize size) {
    const QImage image = RenderChart(chart, size);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

}  // namespace

void StyleChart(QChart* chart, bool dark) {
    chart->setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitleFont(CjkFont(13));
    chart->legend()->setFont(CjkFont(11));
    chart->legend()->setAlignment(Qt::AlignBottom);
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setTitleFont(CjkFont(11));
        axis->setLabelsFont(CjkFont(10));
    }
}

QImage RenderChart(QChart* chart, QSize size) {
    QImage image(size, QImage::Format_RGB32);  // opaque: the fast drawing path
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintChart(chart, size, &painter);
    return image;
}

bool IsChartFileName(const QString& path) {
    return isSvg(path) || path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
}

bool WriteChartFile(QChart* chart, const QString& path, QSize size, QString* reason) {
    const QByteArray bytes = isSvg(path) ? svgBytes(chart, size) : pngBytes(chart, size);
    if (bytes.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("the chart could not be drawn");
        return false;
    }
    return WriteNewFileAtomically(path, bytes, reason);
}

}  // namespace sondrel
