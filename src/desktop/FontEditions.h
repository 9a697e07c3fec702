// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which file of a face the toolkit reads. fonts-urw-base35 ships each of its faces three times:
// as OpenType (CFF), as Type 1 (.t1) and again as Type 1 for X11 (.pfb), and fontconfig handed
// the toolkit a Type 1 file of the digits' face, Nimbus Mono PS, which FreeType decrypts and
// parses whole at every start (some 3-5 ms of the clock's start). The OpenType editions hold
// the same outlines. The 70 Type 1 files also made every list and match of fonts at the start
// half as long again (some 4 ms more).

#include <memory>

struct _FcConfig;

// fontconfig's configuration as the desktop has it, with the package's Type 1 editions left out
// where the OpenType edition of the digits' face is installed (the package ships them
// together). Made (fontconfig reads its configuration files and the caches of every font
// folder: 6-8 ms) without touching the configuration fontconfig hands out, so in any thread
// while nothing else uses fontconfig; then made the one fontconfig hands out, before the
// toolkit reads the fonts. Without that edition, or if fontconfig cannot be set up so, there is
// none, and the toolkit loads fontconfig as always.
class FontEditions {
public:
    static FontEditions prepare();

    // Hands the configuration to fontconfig for every later lookup.
    void makeCurrent();

private:
    struct Release {
        void operator()(_FcConfig* config) const;
    };
    std::unique_ptr<_FcConfig, Release> config_;
};

// Both at once, before the toolkit reads the fonts (before QApplication).
void preferOpenTypeEditions();
