#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace sondrel::lab {

// A chart the program drew to SVG, read back as geometry: its texts and its straight lines in
// the picture's coordinates (each group's transform applied). What is read relies on the
// chart's layout, never on its wording: the value axis is the numbers left of the plot, paired
// top to bottom with the grid lines across it; the plotted series are the other lines inside
// the plot, one per stroke colour.
class SvgChartReader {
  public:
    struct Text {
        QString text;
        QPointF at;
    };
    struct Line {
        QString stroke;
        QList<QPointF> points;
    };
    // A filled shape of straight edges (an area series), with its fill's opacity.
    struct Area {
        QString fill;
        double opacity = 1;
        QList<QPointF> points;
    };
    // Heights and values of the vertical axis, a straight line through its grid.
    struct ValueAxis {
        bool ok = false;
        QRectF plot;
        QList<double> labels;          // from the bottom up
        double slope = 0, offset = 0;  // y = slope * value + offset
        double y(double value) const { return slope * value + offset; }
        double value(double y) const { return (y - offset) / slope; }
    };
    // The labels under the plot, left to right, each with the x of its grid line down the plot
    // (the one under its middle).
    struct TimeAxis {
        bool ok = false;
        QStringList labels;
        QList<double> xs;
    };

    explicit SvgChartReader(const QByteArray& svg);
    bool ok() const { return ok_; }

    const QList<Text>& texts() const { return texts_; }
    const QList<Line>& lines() const { return lines_; }
    const QList<Area>& areas() const { return areas_; }

    ValueAxis valueAxis() const;
    TimeAxis timeAxis(const QRectF& plot) const;
    // The points of each colour's lines inside the plot, in the order drawn, a point shared by
    // two segments once.
    QMap<QString, QList<QPointF>> series(const QRectF& plot) const;

  private:
    QList<double> gridHeights(QRectF& plot) const;

    bool ok_ = false;
    QList<Text> texts_;
    QList<Line> lines_;
    QList<Area> areas_;
};

}  // namespace sondrel::lab
