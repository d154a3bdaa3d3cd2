// Qt's own texts (the edit boxes' and scroll bars' context entries) read in Russian, as the
// program's texts do, from the translation Qt ships.
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QLibraryInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>

#include "MainWindowHarness.h"
#include "matrix/Application.h"

namespace {

bool TranslationInstalled() {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).exists(QStringLiteral("qtbase_ru.qm"));
}

// An entry as the menu shows it: no accelerator mark, no shortcut after the tab.
QString Shown(const QAction* action) { return action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')); }

QStringList ShownEntries(const QMenu* menu) {
    QStringList entries;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) entries << Shown(action);
    return entries;
}

// What the widget's context menu lists, read while it is open: the scroll bar's menu runs a loop
// of its own, so the entries are read (and the menu closed) from within that loop.
QStringList ContextEntries(QWidget* widget) {
    QStringList entries;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !entries.isEmpty()) return;
        entries = ShownEntries(menu);
        menu->close();
    });
    poll.start();
    const QPoint at(3, 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
    // A menu that does not block (the cells') is open now and read here.
    QElapsedTimer clock;
    clock.start();
    while (entries.isEmpty() && clock.elapsed() < 5000) QCoreApplication::processEvents();
    poll.stop();
    return entries;
}

const QRegularExpression Latin(QStringLiteral("[A-Za-z]"));

TEST_F(MainWindowShownTest, QtsOwnContextEntriesReadInRussian) {
    if (!TranslationInstalled()) GTEST_SKIP() << "Qt's Russian translation (qt6-translations-l10n) is not installed";
    for (const int cell : {1, 20, 48}) {
        const QStringList entries = ContextEntries(Cell(cell));
        EXPECT_TRUE(entries.contains(QStringLiteral("Копировать"))) << cell << entries.join('|').toStdString();
        EXPECT_TRUE(entries.contains(QStringLiteral("Вставить"))) << cell << entries.join('|').toStdString();
        EXPECT_TRUE(entries.contains(QStringLiteral("Выделить всё"))) << cell << entries.join('|').toStdString();
        for (const QString& entry : entries) EXPECT_FALSE(entry.contains(Latin)) << cell << entry.toStdString();
        Activate();
    }

    // The comment's scroll bar, with a comment long enough to scroll.
    Get<QPlainTextEdit>("Memo1")->setPlainText(QString(QStringLiteral("Длинный комментарий. ")).repeated(20));
    QScrollBar* bar = Get<QPlainTextEdit>("Memo1")->verticalScrollBar();
    const QStringList entries = ContextEntries(bar);
    ASSERT_GE(entries.size(), 5) << entries.join('|').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("Прокрутить сюда"))) << entries.join('|').toStdString();
    for (const QString& entry : entries) EXPECT_FALSE(entry.contains(Latin)) << entry.toStdString();
}

TEST(QtTranslation, AFolderWithoutItChangesNothing) {
    const QString before = QLineEdit::tr("&Copy");
    EXPECT_FALSE(TApplication::InstallQtTranslation(QStringLiteral("/nonexistent/vx-translations")));
    EXPECT_EQ(QLineEdit::tr("&Copy"), before);
    // What the program loaded at start is what the cells' menus show.
    EXPECT_EQ(QLineEdit::tr("&Copy") != QStringLiteral("&Copy"), TranslationInstalled());
}

}  // namespace
