#pragma once
// The grids' matrices and the steps made, put on the clipboard for a lab report: as plain text
// (rows as lines, values separated by tabs) and as an HTML table, so that a word processor pastes
// a table.

#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;

namespace ReportCopy {

// A matrix as a grid shows it.
struct ShownMatrix {
    QStringList Header;       // the branch numbers over the columns; empty when none are shown
    QList<QStringList> Rows;  // the texts of the visible rows
    bool FirstRowStruckOut = false;
};

// A step as the window showed it once it was made.
struct ShownStep {
    QString Number;
    QString Comment;
    ShownMatrix Matrix;
};

// True when the matrix has something to copy: a row with text in it.
bool HasText(const ShownMatrix& matrix);

// Clipboard contents (text/plain and text/html) for one matrix and for a run of steps.
QMimeData* MatrixData(const ShownMatrix& matrix);
QMimeData* StepsData(const QList<ShownStep>& steps);

}  // namespace ReportCopy
