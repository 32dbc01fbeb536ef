#pragma once
// The build stamp of the running program: the build date as yyyymmdd and the
// build time of day in seconds, derived from the compiler's __DATE__ and
// __TIME__ texts ("Jul  8 2024", "13:05:09").

#include <QString>

namespace shell {

struct BuildStamp {
    int date = 0;   // yyyymmdd
    int time = 0;   // seconds since midnight
};

// Decodes the compiler's texts. Unknown parts ("???") fall back to month 1,
// day 1 and year 1900.
BuildStamp decodeBuildStamp(const char *dateText, const char *timeText);
// The stamp of this build. The program's main() sets it from its own
// __DATE__/__TIME__ (main.cpp is recompiled on every build); tests set their own.
BuildStamp currentBuildStamp();
void setCurrentBuildStamp(const BuildStamp &stamp);

// Outcome of comparing the program's stamp with the stamp stored in `ver`.
enum class StampOrder { ProgramNewer, Equal, DatabaseNewer };
StampOrder compareStamps(const BuildStamp &program, int storedDate, int storedTime);

} // namespace shell
