// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/FontEditions.h"

#include <fontconfig/fontconfig.h>

namespace {

// Whether fontconfig knows an OpenType file of Nimbus Mono PS (from its caches, as any
// lookup would).
bool openTypeEditionInstalled(FcConfig* config) {
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "Nimbus Mono PS",
                                        FC_FONTFORMAT, FcTypeString, "CFF", nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* found = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
    const bool installed = found && found->nfont > 0;
    if (found)
        FcFontSetDestroy(found);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return installed;
}

} // namespace

void preferOpenTypeDigitFace() {
    // The configuration as fontconfig would load it for the toolkit, and one rule more: the
    // rule takes effect as the fonts are read in, so the fonts are read after it.
    FcConfig* config = FcInitLoadConfig();
    if (!config)
        return;
    static const FcChar8 rule[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>*/NimbusMonoPS-*.t1</glob>
      <glob>*/NimbusMonoPS-*.pfb</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";
    if (FcConfigParseAndLoadFromMemory(config, rule, FcFalse) && FcConfigBuildFonts(config) &&
        openTypeEditionInstalled(config))
        FcConfigSetCurrent(config); // fontconfig keeps a reference of its own
    FcConfigDestroy(config);
}
