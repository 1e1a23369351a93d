// The structuring-element editor's Qt 6 Widgets front end: shows the
// editor's model as a modal dialog and forwards the controls' events to it.
#pragma once

#include <functional>

#include "filters/KXMorphShapeFormUnit.h"

class QDialog;

namespace kv::KXMorphShapeFormQt {

// Makes the Qt dialog what the morphology filter's ShowDialog runs. A
// QApplication is made on first use when the process has none.
void Register();

// Called with the dialog once it is shown and before its modal loop runs,
// so a test can drive it; nullptr stops that.
void SetShownHook(std::function<void(QDialog& dialog, TKXMorphShapeForm& form)> hook);

// Runs the dialog on the form; answers its modal result.
int Run(TKXMorphShapeForm& form);

}  // namespace kv::KXMorphShapeFormQt
