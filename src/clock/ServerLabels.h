// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The display labels drawn by the X server: installs the X server's label surfaces
// (desktop/XRenderLabels) for the labels (widgets/LabelSurface) when the program runs on X11
// and the server has RENDER; elsewhere, and without the extension, labels paint with Qt.

// Once, before the first label is made; true when the X server draws the labels.
bool installServerLabels();
