// SPDX-License-Identifier: GPL-3.0-or-later
// Modules that are not the browser view the program was built with: with WITH_ENTRY, one whose
// entry point refuses the program's version (as the module of another version does); without
// it, a library with no entry point at all.

#ifdef WITH_ENTRY
class NetViewService;
extern "C" __attribute__((visibility("default"))) NetViewService*
vozurezuv_open_net_view(const char*) {
    return nullptr;
}
#else
extern "C" __attribute__((visibility("default"))) int vozurezuv_something_else() {
    return 0;
}
#endif
