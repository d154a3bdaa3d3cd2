/*
 * Builds clipboard data for one matrix or a list of steps, writing the same values twice: as
 * tabbed lines and as HTML tables. HtmlMatrix gives only a fragment, so that several steps fit
 * into the one page HtmlPage wraps around them. Data joins both forms in a new object that the
 * caller owns until it hands it on, for instance to the clipboard.
 */
#include "matrix/ReportCopy.h"

#include <QMimeData>

namespace ReportCopy {

namespace {

// A cell's text as one value of a tab-separated line: a tab or line break typed into a cell
// would split it.
QString PlainValue(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    return text;
}

// Empty values keep their tabs, so later values stay in their columns.
QString PlainLine(const QStringList& values) {
    QStringList cleaned;
    for (const QString& value : values) cleaned << PlainValue(value);
    return cleaned.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

// Plain text cannot show the strike-out: a struck first row is copied like the others.
QString PlainMatrix(const ShownMatrix& matrix) {
    QString text;
    if (!matrix.Header.isEmpty()) text += PlainLine(matrix.Header);
    for (const QStringList& row : matrix.Rows) text += PlainLine(row);
    return text;
}

QString HtmlRow(const QStringList& values, const char* cellTag, bool struckOut) {
    const QString open = QStringLiteral("<%1 align=\"center\">").arg(QLatin1String(cellTag));
    const QString close = QStringLiteral("</%1>").arg(QLatin1String(cellTag));
    QString html = QStringLiteral("<tr>");
    for (const QString& value : values) {
        // Escaped so that characters such as < in a cell show as text instead of being read as
        // markup.
        const QString shown = value.toHtmlEscaped();
        html += open + (struckOut ? QStringLiteral("<s><font color=\"red\">%1</font></s>").arg(shown) : shown) + close;
    }
    return html + QStringLiteral("</tr>\n");
}

QString HtmlMatrix(const ShownMatrix& matrix) {
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n");
    if (!matrix.Header.isEmpty()) html += HtmlRow(matrix.Header, "th", false);
    for (int r = 0; r < matrix.Rows.size(); ++r)
        html += HtmlRow(matrix.Rows[r], "td", r == 0 && matrix.FirstRowStruckOut);
    return html + QStringLiteral("</table>\n");
}

// A whole page, so that the comments' letters reach the word processor in the right encoding.
QString HtmlPage(const QString& body) {
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>\n") + body +
           QStringLiteral("</body></html>\n");
}

QString StepTitle(const ShownStep& step) { return QStringLiteral("Шаг %1").arg(step.Number); }

QMimeData* Data(const QString& text, const QString& html) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setHtml(html);
    return data;
}

}  // namespace

// The header does not count, and a cell holding just a space does.
bool HasText(const ShownMatrix& matrix) {
    for (const QStringList& row : matrix.Rows)
        for (const QString& value : row)
            if (!value.isEmpty()) return true;
    return false;
}

QMimeData* MatrixData(const ShownMatrix& matrix) { return Data(PlainMatrix(matrix), HtmlPage(HtmlMatrix(matrix))); }

QMimeData* StepsData(const QList<ShownStep>& steps) {
    QString text, html;
    for (const ShownStep& step : steps) {
        // Each step adds at least its title, so from the second step on the text is not empty and
        // a blank line parts the steps.
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += StepTitle(step) + QLatin1Char('\n') + PlainValue(step.Comment) + QLatin1Char('\n') +
                PlainMatrix(step.Matrix);
        // Both values go into one arg call, so a "%2" inside the number is not taken for a marker.
        html += QStringLiteral("<p><b>%1.</b> %2</p>\n").arg(StepTitle(step), step.Comment.toHtmlEscaped()) +
                HtmlMatrix(step.Matrix);
    }
    return Data(text, HtmlPage(html));
}

}  // namespace ReportCopy
