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

FontEditions FontEditions::prepare() {
    // The configuration as fontconfig would load it for the toolkit, and one rule more: the
    // rule takes effect as the fonts are read in, so the fonts are read after it.
    FontEditions editions;
    editions.config_.reset(FcInitLoadConfig());
    FcConfig* config = editions.config_.get();
    if (!config)
        return {};
    // fonts-urw-base35 ships each of its 35 faces in the three editions together: the Type 1
    // files of the package (.t1 beside the OpenType folder, .pfb for X11, by the names of its
    // faces) go. Besides the digits' face, that leaves the toolkit's font list, and every
    // match and fallback list fontconfig makes at the start, a third shorter.
    static const FcChar8 rule[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>*/urw-base35/*.t1</glob>
      <glob>*/Type1/C059-*.pfb</glob>
      <glob>*/Type1/D050000L.pfb</glob>
      <glob>*/Type1/NimbusMonoPS-*.pfb</glob>
      <glob>*/Type1/NimbusRoman-*.pfb</glob>
      <glob>*/Type1/NimbusSans-*.pfb</glob>
      <glob>*/Type1/NimbusSansNarrow-*.pfb</glob>
      <glob>*/Type1/P052-*.pfb</glob>
      <glob>*/Type1/StandardSymbolsPS.pfb</glob>
      <glob>*/Type1/URWBookman-*.pfb</glob>
      <glob>*/Type1/URWGothic-*.pfb</glob>
      <glob>*/Type1/Z003-*.pfb</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";
    if (FcConfigParseAndLoadFromMemory(config, rule, FcFalse) && FcConfigBuildFonts(config) &&
        openTypeEditionInstalled(config))
        return editions;
    return {};
}

void FontEditions::Release::operator()(FcConfig* config) const {
    FcConfigDestroy(config);
}

void FontEditions::makeCurrent() {
    if (config_)
        FcConfigSetCurrent(config_.get()); // fontconfig keeps a reference of its own
}

void preferOpenTypeEditions() {
    FontEditions::prepare().makeCurrent();
}
