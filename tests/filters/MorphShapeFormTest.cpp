// The structuring-element editor's rules, driven without a display: a
// runner stands in for the user between opening and closing the dialog.
#include <gtest/gtest.h>

#include <stdexcept>

#include "filters/KXMorphFilter.h"
#include "filters/KXMorphShapeFormUnit.h"

namespace {

using namespace kv;
using TForm = TKXMorphShapeForm;

// A 5x5 filter whose custom cells form a cross.
struct TCrossFilter {
    TKXMorphFilter filter{nullptr};
    TCrossFilter() {
        filter.GetMaskSize()->SetWidth(5);
        filter.GetMaskSize()->SetHeight(5);
        for (uint32_t i = 0; i < 5; ++i) {
            filter.GetMorphShape()->SetItem(2, i, true);
            filter.GetMorphShape()->SetItem(i, 2, true);
        }
    }
};

// Runs Execute with the given user actions, then restores "no front end".
bool RunWith(TKXMorphFilter& filter, std::function<int(TForm&)> user) {
    TForm::SetRunner(std::move(user));
    TForm form;
    const bool result = form.Execute(filter);
    TForm::SetRunner(nullptr);
    return result;
}

TEST(MorphShapeForm, OpensOnTheFiltersCells) {
    TCrossFilter f;
    TForm form;
    form.Open(f.filter);
    EXPECT_EQ(form.ColCount(), 5);
    EXPECT_EQ(form.RowCount(), 5);
    EXPECT_EQ(form.EditText(TForm::seWidth), "5");
    EXPECT_EQ(form.EditText(TForm::seHeight), "5");
    EXPECT_EQ(form.StatusText(), "0:0");
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const bool on = r == 2 || c == 2;
            EXPECT_EQ(form.Cell(c, r), on ? "1" : "0");
            EXPECT_EQ(form.StringGridDrawCell(c, r, false),
                      on ? TForm::clWhiteOnBlack : TForm::clBlackOnWhite);
        }
    EXPECT_EQ(form.StringGridDrawCell(0, 0, true), TForm::clFocused);
    EXPECT_EQ(TForm::TextOrigin(36, 18, 18, 18, 7, 13), (std::pair<int, int>{40, 20}));
}

TEST(MorphShapeForm, SizeEditsTakeDigitsOnly) {
    TCrossFilter f;
    TForm form;
    form.Open(f.filter);
    form.AnyEditEnter(TForm::seWidth);
    EXPECT_FALSE(form.OkIsDefault());
    for (char key : {'a', 'Z', ' ', '-', '.'}) {
        char k = key;
        form.AnyEditKeyPress(TForm::seWidth, k);
        EXPECT_EQ(k, 0) << key;
    }
    for (char key : {'7', '0', '\b'}) {
        char k = key;
        form.AnyEditKeyPress(TForm::seWidth, k);
        EXPECT_EQ(k, key);
    }
    // "7" and Enter widen the grid at once; new cells are "0".
    form.SetEditText(TForm::seWidth, "7");
    char enter = '\r';
    form.AnyEditKeyPress(TForm::seWidth, enter);
    EXPECT_EQ(form.ColCount(), 7);
    EXPECT_EQ(form.Cell(6, 2), "0");
    EXPECT_EQ(form.Cell(4, 2), "1");
    EXPECT_EQ(form.TakeSelectAllRequest(), TForm::seWidth);
    EXPECT_TRUE(form.OkIsDefault());
    EXPECT_FALSE(form.TakeMessage());
}

// Empty, zero, too large or not a number: the message names the text, the
// focus goes back, and the grid keeps its size.
TEST(MorphShapeForm, InvalidSizesAreReportedAndKeepTheGrid) {
    TCrossFilter f;
    TForm form;
    form.Open(f.filter);
    for (const char* text : {"", "0", "65", "99999999999999999999", "-3", "1x"}) {
        form.SetEditText(TForm::seWidth, text);
        EXPECT_FALSE(form.AnyEditExit(TForm::seWidth)) << text;
        EXPECT_EQ(form.TakeMessage(), std::string("Invalid value : ") + text + " !");
        EXPECT_EQ(form.TakeFocusRequest(), TForm::seWidth);
        EXPECT_EQ(form.ColCount(), 5);
        EXPECT_FALSE(form.OkPressed());
        EXPECT_TRUE(form.TakeMessage());
    }
    for (const char* text : {"1", "64", "+12"}) {
        form.SetEditText(TForm::seHeight, text);
        form.SetEditText(TForm::seWidth, "3");
        EXPECT_TRUE(form.AnyEditExit(TForm::seHeight)) << text;
        EXPECT_TRUE(form.OkPressed());
        EXPECT_FALSE(form.TakeMessage());
    }
}

TEST(MorphShapeForm, GridKeysAndSelection) {
    TCrossFilter f;
    TForm form;
    form.Open(f.filter);
    EXPECT_TRUE(form.StringGridSelectCell(3, 1));
    EXPECT_EQ(form.StatusText(), "3:1");
    form.StringGridKeyPress(' ');
    EXPECT_EQ(form.Cell(3, 1), "1");
    form.StringGridKeyPress(' ');
    EXPECT_EQ(form.Cell(3, 1), "0");
    form.StringGridKeyPress('1');
    EXPECT_EQ(form.Cell(3, 1), "1");
    form.StringGridKeyPress('x');
    EXPECT_EQ(form.Cell(3, 1), "1");
    form.StringGridKeyPress('0');
    EXPECT_EQ(form.Cell(3, 1), "0");
}

TEST(MorphShapeForm, CancelAfterAResizeChangesNothing) {
    TCrossFilter f;
    const auto before = f.filter.GetMorphShape()->CustomCells();
    EXPECT_FALSE(RunWith(f.filter, [](TForm& form) {
        form.SetEditText(TForm::seWidth, "9");
        form.AnyEditExit(TForm::seWidth);
        form.StringGridSelectCell(0, 0);
        form.StringGridKeyPress('1');
        return int(TForm::mrCancel);
    }));
    EXPECT_EQ(f.filter.GetMaskSize()->GetWidth(), 5);
    EXPECT_EQ(f.filter.GetMorphShape()->CustomCells(), before);
}

TEST(MorphShapeForm, OkAfterWideningAppliesTheGrid) {
    TCrossFilter f;
    EXPECT_TRUE(RunWith(f.filter, [](TForm& form) {
        form.SetEditText(TForm::seWidth, "7");
        form.AnyEditExit(TForm::seWidth);
        form.StringGridSelectCell(6, 0);
        form.StringGridKeyPress(' ');
        form.SetCell(0, 0, " 1 ");  // blanks around a "1" count as set
        return form.OkPressed() ? int(TForm::mrOk) : int(TForm::mrNone);
    }));
    EXPECT_EQ(f.filter.GetMaskSize()->GetWidth(), 7);
    EXPECT_EQ(f.filter.GetMaskSize()->GetHeight(), 5);
    TKXMorphShape* s = f.filter.GetMorphShape();
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x)
            EXPECT_EQ(s->GetItem(x, y), x == 2 || (y == 2 && x < 5) || (y == 0 && (x == 6 || x == 0)))
                << x << "," << y;
    s->SetShapeType(stCustom);
    EXPECT_EQ(s->CellsInUse(), s->CustomCells());
}

// OK with a size the dialog cannot take keeps it open; should a front end
// close it anyway, or throw, nothing is applied and Execute answers false.
TEST(MorphShapeForm, NothingInvalidOrThrownEscapesExecute) {
    TCrossFilter f;
    EXPECT_FALSE(RunWith(f.filter, [](TForm& form) {
        form.SetEditText(TForm::seHeight, "0");
        EXPECT_FALSE(form.OkPressed());
        EXPECT_EQ(form.TakeMessage(), "Invalid value : 0 !");
        return int(TForm::mrOk);
    }));
    EXPECT_FALSE(RunWith(f.filter, [](TForm&) -> int { throw std::runtime_error("front end"); }));
    EXPECT_EQ(f.filter.GetMaskSize()->GetHeight(), 5);
    EXPECT_FALSE(RunWith(f.filter, nullptr));
}

}  // namespace
