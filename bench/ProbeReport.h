#pragma once
// What the probes preloaded into the window write: one line to the file named by
// ZIB_PROBE_OUT (appended), or to the error stream when it is unset.

#include <cstdio>
#include <cstdlib>
#include <string>

inline void Report(const std::string& line) {
    const char* path = std::getenv("ZIB_PROBE_OUT");
    FILE* out = path && *path ? std::fopen(path, "a") : stderr;
    if (!out) return;
    std::fprintf(out, "%s\n", line.c_str());
    if (out != stderr) std::fclose(out);
}
