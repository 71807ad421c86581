#pragma once
// The program's save dialog over a FileDialogRequest, shared by the windows that write files.

#include "app/recording_ui.h"

#include <QString>

class QWidget;

// "Caption|*.a;*.b|Caption|*.*" as Qt writes it: "Caption (*.a *.b);;Caption (*)".
QString QtFilter(const MString &filter);

// False when cancelled; otherwise `path` is the chosen file. `name` is the dialog's object name.
bool AskSaveFile(QWidget *parent, const char *name, const FileDialogRequest &request, MString &path);
