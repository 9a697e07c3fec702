// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the tournament program saving its INI file the way many programs do: the
// file rewritten in place, in small chunks with pauses between them. It says "open" once the
// file is open and truncated, then "chunk" after each chunk and "done" once it is closed.
//   slow_writer <file> <source of the new text> <chunk bytes> <pause in microseconds>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: slow_writer FILE SOURCE CHUNK PAUSE_US\n");
        return 2;
    }
    std::string text;
    if (FILE* source = std::fopen(argv[2], "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, source)) > 0)
            text.append(buffer, n);
        std::fclose(source);
    } else {
        return 1;
    }
    const size_t chunk = std::strtoul(argv[3], nullptr, 10);
    const useconds_t pause = static_cast<useconds_t>(std::strtoul(argv[4], nullptr, 10));

    const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || chunk == 0)
        return 1;
    std::printf("open\n");
    std::fflush(stdout);
    for (size_t at = 0; at < text.size(); at += chunk) {
        const size_t size = std::min(chunk, text.size() - at);
        if (::write(fd, text.data() + at, size) != static_cast<ssize_t>(size))
            return 1;
        std::printf("chunk\n");
        std::fflush(stdout);
        ::usleep(pause);
    }
    if (::close(fd) != 0)
        return 1;
    std::printf("done\n");
    return 0;
}
