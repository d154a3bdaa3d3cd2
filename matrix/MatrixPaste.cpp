/*
 * Turns clipboard contents into rows of number texts and says in words why such rows do not fit
 * the grid. Read tries the plain text first and the HTML only when that text gives no block. A
 * table is flattened to tabbed lines, so both routes end in ReadText and obey the same rules.
 * Shape is judged apart, in ShapeProblem, so a found block may still not fit.
 */
#include "matrix/MatrixPaste.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "matrix/Stepper.h"

namespace MatrixPaste {

namespace {

// A whole number as a cell reads it: an optional sign and decimal digits, within 32 bits.
bool IsWholeNumber(const QString& value) {
    // Ten digits can still exceed 32 bits, so toInt decides: 2147483647 passes and 2147483648 does
    // not.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,10}$"));
    if (!number.match(value).hasMatch()) return false;
    bool ok = false;
    value.toInt(&ok);
    return ok;
}

// The table's rows, values separated by tabs: the text a table stands for.
QString TableText(const QTextTable* table) {
    QString text;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            QTextCursor cursor = cell.firstCursorPosition();
            // selectedText marks a paragraph break with U+2029, which is neither a separator nor a
            // digit, so a cell of several paragraphs gets the whole table refused.
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            row << cursor.selectedText();
        }
        text += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

Block ReadHtmlTable(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    const QTextTable* found = nullptr;
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table) continue;
        if (found) return {};  // several tables: which one is meant is not clear
        found = table;
    }
    return found ? ReadText(TableText(found)) : Block{};
}

}  // namespace

Block ReadText(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[\\t ;]+"));
    Block block;
    int values = 0;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")))) {
        // Runs of separators count as one: "1", two tabs and "3" give two values, so an empty cell
        // shortens its row.
        const QStringList row = line.split(separators, Qt::SkipEmptyParts);
        if (row.isEmpty()) continue;  // blank lines, such as the one a copy ends with
        for (const QString& value : row)
            if (!IsWholeNumber(value)) return {};
        block.Rows << row;
        values += static_cast<int>(row.size());
    }
    block.Found = values > 1;
    // Keeps the rule that a block not found has no rows.
    if (!block.Found) block.Rows.clear();
    return block;
}

Block Read(const QMimeData* data) {
    if (!data) return {};
    if (data->hasText()) {
        Block block = ReadText(data->text());
        if (block.Found) return block;
    }
    return data->hasHtml() ? ReadHtmlTable(data->html()) : Block{};
}

QString ShapeProblem(const Block& block) {
    // Each arg fills every place of the lowest marker left, so %2 and %3 may appear twice.
    const QString wanted = QStringLiteral(", а нужно %1 строк по %2 целых чисел (или %3 строк по %2 - узлы 1-%3).")
                               .arg(Unit1::GridRows)
                               .arg(Unit1::GridColumns)
                               .arg(Unit1::GridRows - 1);
    // The first row sets the width; without rows value(0) is an empty list, so the width is 0 and
    // the last message is returned.
    const qsizetype columns = block.Rows.value(0).size();
    for (const QStringList& row : block.Rows)
        if (row.size() != columns)
            return QStringLiteral("Матрица не вставлена: в строках разное число значений") + wanted;
    const qsizetype rows = block.Rows.size();
    if (columns == Unit1::GridColumns && (rows == Unit1::GridRows || rows == Unit1::GridRows - 1)) return {};
    return QStringLiteral("Матрица не вставлена: строк %1, значений в строке %2").arg(rows).arg(columns) + wanted;
}

}  // namespace MatrixPaste
