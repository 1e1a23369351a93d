// The real editor dialog, driven by key presses and clicks: offscreen in
// the normal run, and once under a real X server, where it saves a
// screenshot for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "filters/KXMorphFilter.h"
#include "filters/qt/KXMorphShapeFormQt.h"

namespace {

using namespace kv;

template <class W>
W* Find(QDialog& d, const char* name) {
    W* w = d.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A 5x5 filter with a cross of custom cells, the Qt front end registered,
// and the user's actions run once the dialog shows.
struct TEditor {
    TKXMorphFilter filter{nullptr};
    TEditor() {
        filter.GetMaskSize()->SetWidth(5);
        filter.GetMaskSize()->SetHeight(5);
        for (uint32_t i = 0; i < 5; ++i) {
            filter.GetMorphShape()->SetItem(2, i, true);
            filter.GetMorphShape()->SetItem(i, 2, true);
        }
        KXMorphShapeFormQt::Register();
    }
    ~TEditor() {
        KXMorphShapeFormQt::SetShownHook(nullptr);
        TKXMorphShapeForm::SetRunner(nullptr);
    }
    bool Run(std::function<void(QDialog&)> user) {
        KXMorphShapeFormQt::SetShownHook([user](QDialog& d, TKXMorphShapeForm&) {
            user(d);
            if (d.isVisible()) d.reject();  // a test that forgot to close it ends as Cancel
        });
        return filter.GetMorphShape()->ShowDialog();
    }
};

// Types "7" and Enter into the width, sets cell (6, 0) with Space.
void WidenAndMark(QDialog& d) {
    auto* width = Find<QLineEdit>(d, "WidthEdit");
    auto* grid = Find<QTableWidget>(d, "StringGrid");
    EXPECT_EQ(width->text(), "5");
    EXPECT_EQ(Find<QStatusBar>(d, "StatusBar")->currentMessage(), "0:0");
    EXPECT_EQ(grid->item(2, 0)->text(), "1");
    EXPECT_EQ(grid->item(0, 0)->text(), "0");
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, "x7");  // the letter is refused
    EXPECT_EQ(width->text(), "7");
    QTest::keyClick(width, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible());  // Enter in an edit resizes; it does not close
    EXPECT_EQ(grid->columnCount(), 7);
    EXPECT_EQ(grid->item(0, 6)->text(), "0");
    grid->setFocus();
    grid->setCurrentCell(0, 6);
    EXPECT_EQ(Find<QStatusBar>(d, "StatusBar")->currentMessage(), "6:0");
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->item(0, 6)->text(), "1");
}

TEST(MorphShapeEditorQt, TypedChangesApplyOnOk) {
    TEditor editor;
    EXPECT_TRUE(editor.Run([](QDialog& d) {
        WidenAndMark(d);
        QTest::mouseClick(Find<QPushButton>(d, "OKButton"), Qt::LeftButton);
    }));
    EXPECT_EQ(editor.filter.GetMaskSize()->GetWidth(), 7);
    EXPECT_EQ(editor.filter.GetMaskSize()->GetHeight(), 5);
    TKXMorphShape* s = editor.filter.GetMorphShape();
    EXPECT_TRUE(s->GetItem(6, 0));
    EXPECT_TRUE(s->GetItem(4, 2));
    EXPECT_FALSE(s->GetItem(5, 2));
}

TEST(MorphShapeEditorQt, CancelAfterAResizeKeepsTheFilter) {
    TEditor editor;
    const auto before = editor.filter.GetMorphShape()->CustomCells();
    EXPECT_FALSE(editor.Run([](QDialog& d) {
        WidenAndMark(d);
        QTest::mouseClick(Find<QPushButton>(d, "CancelButton"), Qt::LeftButton);
    }));
    EXPECT_EQ(editor.filter.GetMaskSize()->GetWidth(), 5);
    EXPECT_EQ(editor.filter.GetMorphShape()->CustomCells(), before);
}

// OK with a height of 0 shows the message and keeps the dialog open.
TEST(MorphShapeEditorQt, InvalidSizeOnOkKeepsTheDialogOpen) {
    TEditor editor;
    QString shown;
    EXPECT_FALSE(editor.Run([&](QDialog& d) {
        auto* height = Find<QLineEdit>(d, "HeightEdit");
        height->setText("0");
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        QTest::mouseClick(Find<QPushButton>(d, "OKButton"), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        QTest::mouseClick(Find<QPushButton>(d, "CancelButton"), Qt::LeftButton);
    }));
    EXPECT_EQ(shown, "Invalid value : 0 !");
    EXPECT_EQ(editor.filter.GetMaskSize()->GetHeight(), 5);
}

// Under a real X server (the screenshot test), the dialog as a user sees it
// after widening, saved where the test run says.
TEST(MorphShapeEditorQt, Screenshot) {
    const char* path = std::getenv("KV_EDITOR_SCREENSHOT");
    if (!path) GTEST_SKIP() << "KV_EDITOR_SCREENSHOT names no file";
    TEditor editor;
    bool saved = false;
    editor.Run([&](QDialog& d) {
        WidenAndMark(d);
        QApplication::processEvents();
        saved = d.grab().save(QString::fromUtf8(path), "PNG");
        QTest::mouseClick(Find<QPushButton>(d, "CancelButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(saved) << path;
}

}  // namespace
