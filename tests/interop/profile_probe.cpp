// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows console program that asks the system's own profile functions, so that a test can
// compare the clock's reading and writing of QUENZO.INI with the partner's. Every name and
// value goes in and comes out as hexadecimal bytes: the command line and the console would
// otherwise convert them through code pages of their own.
//
//   profile_probe get FILE SECTION KEY DEFAULT   prints the value's bytes
//   profile_probe set FILE SECTION KEY VALUE     prints 1 when the write succeeded, else 0

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string fromHex(const char* hex) {
    std::string bytes;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        unsigned byte = 0;
        std::sscanf(hex + i, "%2x", &byte);
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

void printHex(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        std::printf("%02x", static_cast<unsigned char>(bytes[i]));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6)
        return 2;
    const std::string section = fromHex(argv[3]);
    const std::string key = fromHex(argv[4]);
    const std::string arg = fromHex(argv[5]);
    if (std::strcmp(argv[1], "get") == 0) {
        static char buffer[65536];
        const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), arg.c_str(), buffer,
                                                 sizeof buffer, argv[2]);
        printHex(buffer, n);
        return 0;
    }
    if (std::strcmp(argv[1], "set") == 0) {
        std::printf(
            "%d\n",
            WritePrivateProfileStringA(section.c_str(), key.c_str(), arg.c_str(), argv[2]) ? 1 : 0);
        return 0;
    }
    return 2;
}
