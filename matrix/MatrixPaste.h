#pragma once
// A matrix pasted into the input grid: rows of whole numbers as spreadsheets, handouts and the
// program's own copy put them on the clipboard.

#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;

namespace MatrixPaste {

// Rows of whole numbers separated by tabs, spaces or semicolons, one row a line. More than one
// value in all: a single value is pasted into its cell as any text is.
struct Block {
    bool Found = false;
    QList<QStringList> Rows;  // the values as written
};

Block ReadText(const QString& text);
// The clipboard's text, or else the one table of its HTML (the program's own copy pastes back
// either way).
Block Read(const QMimeData* data);

// Why the block does not fit the input grid (six rows of eight values, or five rows for nodes 1
// to 5); empty when it fits.
QString ShapeProblem(const Block& block);

}  // namespace MatrixPaste
