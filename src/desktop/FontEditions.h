// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which file of a face the toolkit reads. fonts-urw-base35 ships the digits' face, Nimbus Mono
// PS, three times: as OpenType (CFF), as Type 1 (.t1) and again as Type 1 for X11 (.pfb), and
// fontconfig hands the toolkit a Type 1 file, which FreeType decrypts and parses whole at every
// start (some 3-5 ms of the clock's start). The OpenType edition holds the same outlines.

// Before the toolkit reads the fonts (before QApplication): fontconfig's configuration as the
// desktop has it, with the Type 1 editions of Nimbus Mono PS left out where its OpenType
// edition is installed. Without that edition, or if fontconfig cannot be set up so, nothing
// changes and the toolkit loads fontconfig as always.
void preferOpenTypeDigitFace();
