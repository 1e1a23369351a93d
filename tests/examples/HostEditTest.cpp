// kvhost --edit: the structuring-element editor on a filter of a form file,
// with a scripted front end in place of the Qt one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "examples/host/Host.h"
#include "filters/KXMorphFilter.h"
#include "filters/KXMorphShapeFormUnit.h"

namespace {

using namespace kv;

struct TEditRig {
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kv-edit-" + std::to_string(::getpid()) + ".kvf");
    TEditRig() {
        std::ofstream(file) << "object Graph: TDataModule\n"
                               "  object Morph1: TKXMorphFilter\n"
                               "    MorphType = mtDilate\n"
                               "    MorphShape.ShapeType = stCustom\n"
                               "  end\n"
                               "end\n";
    }
    ~TEditRig() {
        TKXMorphShapeForm::SetRunner(nullptr);
        std::filesystem::remove(file);
    }
    int Run(const char* name, std::string& out, std::string& err) {
        kvhost::THostOptions options;
        std::string message;
        const std::string path = file.string();
        const char* argv[] = {"kvhost", "--edit", name, path.c_str()};
        EXPECT_TRUE(kvhost::ParseHostArguments(4, const_cast<char**>(argv), options, message))
            << message;
        EXPECT_EQ(options.editComponent, name);
        std::ostringstream o, e;
        const int rc = kvhost::RunHost(options, o, e);
        out = o.str();
        err = e.str();
        return rc;
    }
    std::string Text() const {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(HostEdit, OkSavesTheEditedShapeBack) {
    TEditRig rig;
    TKXMorphShapeForm::SetRunner([](TKXMorphShapeForm& form) {
        form.SetEditText(TKXMorphShapeForm::seWidth, "4");
        form.AnyEditExit(TKXMorphShapeForm::seWidth);
        form.SetCell(3, 1, "1");
        return int(TKXMorphShapeForm::mrOk);
    });
    std::string out, err;
    EXPECT_EQ(rig.Run("Morph1", out, err), 0) << err;
    EXPECT_NE(out.find("saved"), std::string::npos) << out;
    const std::string text = rig.Text();
    EXPECT_NE(text.find("MaskSize.Width = 4"), std::string::npos) << text;
    EXPECT_NE(text.find("MorphShape.MatrixData = (12 0 0 0 0 0 0 0 1 0 0 0 0)"), std::string::npos)
        << text;
}

TEST(HostEdit, CancelLeavesTheFileAndBadRequestsFail) {
    TEditRig rig;
    const std::string before = rig.Text();
    std::string out, err;
    EXPECT_EQ(rig.Run("Morph1", out, err), 1);  // no front end in this program
    EXPECT_NE(err.find("without the editor"), std::string::npos) << err;
    TKXMorphShapeForm::SetRunner([](TKXMorphShapeForm&) { return int(TKXMorphShapeForm::mrCancel); });
    EXPECT_EQ(rig.Run("Morph1", out, err), 0);
    EXPECT_EQ(rig.Text(), before);
    EXPECT_EQ(rig.Run("Nothing", out, err), 1);
    EXPECT_NE(err.find("no morphology filter named Nothing"), std::string::npos) << err;
    EXPECT_EQ(rig.Text(), before);
}

}  // namespace
