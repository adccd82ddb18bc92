#pragma once

#include "screens/section/SectionView.h"

#include <optional>

// The folder a file dialog opens in: the one asked for, else the user's pictures folder, else the home
// folder.
QString fileDialogStartFolder(const SectionContext::FileRequest& request);

// The desktop's modal dialog for one existing file, in the folder above; nothing when the person cancelled.
std::optional<QString> runFileDialog(const SectionContext::FileRequest& request, QWidget* parent);
