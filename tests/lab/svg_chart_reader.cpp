/*
 * Reads a chart's SVG once, in the constructor, and keeps its polylines, straight-edged paths and
 * texts in picture coordinates. A stack of group styles gives each shape the transform, stroke and
 * fill it inherits. The later queries work only on those stored lists. valueAxis finds the plot
 * from the full-width horizontal lines and fits the numeric labels to them; the plot it returns is
 * what timeAxis and series take.
 */
#include "lab/svg_chart_reader.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <limits>

namespace sondrel::lab {

namespace {

// SVG's "matrix(a,b,c,d,e,f)": x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    QPointF map(const QPointF& p) const {
        return {a * p.x() + c * p.y() + e, b * p.x() + d * p.y() + f};
    }
    // This one inside `outer`: first this, then the outer one.
    Matrix within(const Matrix& outer) const {
        // The result maps a point as outer.map(map(p)). For example, if this one moves by e=5 and
        // outer doubles with a=2, the result's e is 2*5=10, so x=0 lands at 10.
        return {outer.a * a + outer.c * b,           outer.b * a + outer.d * b,
                outer.a * c + outer.c * d,           outer.b * c + outer.d * d,
                outer.a * e + outer.c * f + outer.e, outer.b * e + outer.d * f + outer.f};
    }
};

// What a group gives the shapes inside it.
struct Style {
    Matrix transform;
    QString stroke;
    QString fill;
    double fillOpacity = 1;
};

Matrix parseTransform(const QString& text) {
    static const QRegularExpression matrix(QStringLiteral(R"(matrix\(([^)]*)\))"));
    // Without a matrix(...) the capture is empty and splits into one item, so translate(), scale()
    // or no transform all read as identity.
    const QStringList v = matrix.match(text).captured(1).split(QLatin1Char(','));
    if (v.size() != 6)
        return {};
    return {v[0].toDouble(), v[1].toDouble(), v[2].toDouble(),
            v[3].toDouble(), v[4].toDouble(), v[5].toDouble()};
}

Style nested(const Style& outer, const QXmlStreamAttributes& attributes) {
    // Starts from the enclosing style, so unset attributes inherit it. The transform is composed
    // with the outer one; stroke, fill and opacity replace it.
    Style inner = outer;
    if (attributes.hasAttribute(QLatin1String("transform")))
        inner.transform = parseTransform(attributes.value(QLatin1String("transform")).toString())
                              .within(outer.transform);
    if (attributes.hasAttribute(QLatin1String("stroke")))
        inner.stroke = attributes.value(QLatin1String("stroke")).toString();
    if (attributes.hasAttribute(QLatin1String("fill")))
        inner.fill = attributes.value(QLatin1String("fill")).toString();
    if (attributes.hasAttribute(QLatin1String("fill-opacity")))
        inner.fillOpacity = attributes.value(QLatin1String("fill-opacity")).toDouble();
    return inner;
}

// A path of moves and straight edges ("M0,1 L2,3 L4,5"); empty for one with curves.
QList<QPointF> parsePath(const QString& text, const Matrix& transform) {
    QList<QPointF> points;
    for (const QString& step : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Any other command letter, lowercase or curved, empties the whole path, and the
        // constructor then drops it. A step whose letter is right but whose coordinates are not
        // two numbers is skipped.
        if (!step.startsWith(QLatin1Char('M')) && !step.startsWith(QLatin1Char('L')))
            return {};
        const QStringList xy = step.mid(1).split(QLatin1Char(','));
        if (xy.size() == 2)
            points.append(transform.map(QPointF(xy[0].toDouble(), xy[1].toDouble())));
    }
    return points;
}

QList<QPointF> parsePoints(const QString& text, const Matrix& transform) {
    QList<QPointF> points;
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList xy = pair.split(QLatin1Char(','));
        if (xy.size() == 2)
            points.append(transform.map(QPointF(xy[0].toDouble(), xy[1].toDouble())));
    }
    return points;
}

bool horizontal(const QList<QPointF>& points) {
    // Only a two-point line counts, and its ends may differ in y by less than 0.01.
    return points.size() == 2 && std::abs(points[0].y() - points[1].y()) < 0.01;
}

bool vertical(const QList<QPointF>& points) {
    // An empty or one-point list counts as vertical, as std::all_of gives true.
    return std::all_of(points.begin(), points.end(),
                       [&](const QPointF& p) { return std::abs(p.x() - points[0].x()) < 0.01; });
}

double width(const QList<QPointF>& points) {
    // Uses only the first and last points, so callers check the point count first.
    return std::abs(points.back().x() - points.front().x());
}

}  // namespace

SvgChartReader::SvgChartReader(const QByteArray& svg) {
    QXmlStreamReader xml(svg);
    QList<Style> styles{Style{}};
    while (!xml.atEnd()) {
        xml.readNext();
        // The pop comes before the start-element test, because an end tag is not a start element
        // and would be skipped by the continue.
        if (xml.isEndElement() && xml.name() == QLatin1String("g") && styles.size() > 1)
            styles.removeLast();
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("g")) {
            styles.append(nested(styles.last(), a));
        } else if (xml.name() == QLatin1String("polyline")) {
            lines_.append(
                {styles.last().stroke, parsePoints(a.value(QLatin1String("points")).toString(),
                                                   styles.last().transform)});
        } else if (xml.name() == QLatin1String("path")) {
            const Style& style = styles.last();
            const QList<QPointF> points =
                parsePath(a.value(QLatin1String("d")).toString(), style.transform);
            if (!points.isEmpty())
                areas_.append({style.fill, style.fillOpacity, points});
        } else if (xml.name() == QLatin1String("text")) {
            const QPointF at(a.value(QLatin1String("x")).toDouble(),
                             a.value(QLatin1String("y")).toDouble());
            // readElementText moves the reader past the closing </text>, so the loop carries on
            // after it.
            texts_.append({xml.readElementText().trimmed(), styles.last().transform.map(at)});
        }
    }
    // A chart with no polyline at all is not ok, even if the XML parsed.
    ok_ = !xml.hasError() && !lines_.isEmpty();
}

// The heights of the grid lines across the whole plot, top first; the plot spans them.
QList<double> SvgChartReader::gridHeights(QRectF& plot) const {
    // The first pass finds the widest horizontal line. The second keeps those within 1% of it,
    // which drops short ticks and data segments.
    double widest = 0;
    for (const Line& line : lines_)
        if (horizontal(line.points))
            widest = std::max(widest, width(line.points));
    QList<double> heights;
    for (const Line& line : lines_) {
        if (!horizontal(line.points) || width(line.points) < 0.99 * widest)
            continue;
        const double y = line.points[0].y();
        // Each kept line sets the x span, so the last one decides it; the y edges are set after
        // sorting.
        plot.setCoords(std::min(line.points[0].x(), line.points[1].x()), 0,
                       std::max(line.points[0].x(), line.points[1].x()), 0);
        // Lines less than 0.5 apart count once, such as a grid line drawn twice.
        if (std::none_of(heights.begin(), heights.end(),
                         [y](double h) { return std::abs(h - y) < 0.5; }))
            heights.append(y);
    }
    // SVG y grows downward, so ascending order is top first.
    std::sort(heights.begin(), heights.end());
    if (!heights.isEmpty()) {
        plot.setTop(heights.front());
        plot.setBottom(heights.back());
    }
    return heights;
}

SvgChartReader::ValueAxis SvgChartReader::valueAxis() const {
    ValueAxis axis;
    const QList<double> heights = gridHeights(axis.plot);
    QList<Text> numbers;
    for (const Text& text : texts_) {
        bool number = false;
        text.text.toDouble(&number);
        if (number && text.at.x() < axis.plot.left())
            numbers.append(text);
    }
    // Sorting by descending y puts the labels bottom first, matching ValueAxis::labels.
    std::sort(numbers.begin(), numbers.end(),
              [](const Text& a, const Text& b) { return a.at.y() > b.at.y(); });
    for (const Text& number : numbers)
        axis.labels.append(number.text.toDouble());
    // If the counts differ, labels and plot are still filled, but ok stays false.
    if (numbers.size() < 2 || numbers.size() != heights.size())
        return axis;
    // Bottom label on the bottom line, top label on the top line; every line between must fit.
    axis.slope = (heights.front() - heights.back()) / (axis.labels.back() - axis.labels.front());
    axis.offset = heights.back() - axis.slope * axis.labels.front();
    axis.ok = true;
    // labels[i] counts from the bottom, so it is checked against heights counted from the end.
    for (qsizetype i = 0; i < heights.size(); ++i)
        axis.ok =
            axis.ok && std::abs(axis.y(axis.labels[i]) - heights[heights.size() - 1 - i]) < 0.5;
    return axis;
}

// Labels of one format are equally wide, so each starts as far left of its grid line as the
// others: the offset that puts a grid line under every label pairs them.
SvgChartReader::TimeAxis SvgChartReader::timeAxis(const QRectF& plot) const {
    TimeAxis axis;
    QList<Text> below;
    for (const Text& text : texts_) {
        bool number = false;
        text.text.toDouble(&number);
        // Only non-numeric texts in a 25-unit band under the plot's bottom edge qualify.
        if (!number && text.at.y() > plot.bottom() && text.at.y() < plot.bottom() + 25)
            below.append(text);
    }
    std::sort(below.begin(), below.end(),
              [](const Text& a, const Text& b) { return a.at.x() < b.at.x(); });
    QList<double> grid;
    // Grid lines are two-point verticals spanning at least 99% of the plot's height.
    for (const Line& line : lines_)
        if (line.points.size() == 2 && vertical(line.points) &&
            std::abs(line.points[0].y() - line.points[1].y()) >= 0.99 * plot.height())
            grid.append(line.points[0].x());
    const auto lineNear = [&grid](double x) {
        return std::find_if(grid.begin(), grid.end(),
                            [x](double g) { return std::abs(g - x) < 1; });
    };
    double best = std::numeric_limits<double>::max();
    // Each grid line is tried as the one under the first label. For example, with labels at x 100
    // and 200 and lines at 110 and 210, an offset of 10 pairs both. Fewer than two labels leave ok
    // false.
    for (qsizetype i = 0; i < grid.size() && below.size() >= 2; ++i) {
        const double offset = grid[i] - below[0].at.x();
        TimeAxis paired;
        for (const Text& text : below) {
            const auto line = lineNear(text.at.x() + offset);
            // A label with no line within 1 unit rejects this offset, and the size test below then
            // fails.
            if (line == grid.end())
                break;
            paired.labels.append(text.text);
            paired.xs.append(*line);
        }
        // Among the full pairings, the one with the smallest absolute offset wins.
        if (paired.labels.size() == below.size() && std::abs(offset) < best) {
            best = std::abs(offset);
            axis = paired;
            axis.ok = true;
        }
    }
    return axis;
}

QMap<QString, QList<QPointF>> SvgChartReader::series(const QRectF& plot) const {
    // The 1-unit margin keeps points lying on the plot's border inside it.
    const QRectF inside = plot.adjusted(-1, -1, 1, 1);
    QMap<QString, QList<QPointF>> out;
    for (const Line& line : lines_) {
        // Skips grid and axis lines: anything vertical, any horizontal line as wide as the plot,
        // and any line with a point outside.
        if (line.points.size() < 2 || vertical(line.points) ||
            (horizontal(line.points) && width(line.points) >= 0.99 * plot.width()) ||
            std::any_of(line.points.begin(), line.points.end(),
                        [&](const QPointF& p) { return !inside.contains(p); }))
            continue;
        // Lines of one stroke are joined in drawing order. A point equal to the previous end is
        // not repeated, so a line starting where the last one ended adds its point once.
        QList<QPointF>& points = out[line.stroke];
        for (const QPointF& p : line.points)
            if (points.isEmpty() || points.back() != p)
                points.append(p);
    }
    return out;
}

}  // namespace sondrel::lab
